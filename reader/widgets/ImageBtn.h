#pragma once

#include <QLabel>
#include <QPixmap>

// A picture that behaves as a button: it shows PictureLeave at rest,
// PictureEnter while the pointer is over it and PictureDown while a mouse
// button is held on it with the pointer inside. It sizes itself to the shown
// picture and does not draw the pixels that have the colour of the picture's
// bottom-left pixel (the rounded corners). Only clicked() reaches the owner:
// presses and releases are not passed on.
//
// To the keyboard and to assistive technology it is a real button: reached
// by Tab, pressed by Space or Enter, shown focused by a frame drawn over the
// picture (the picture itself unchanged), and given to a screen reader as a
// button with the name set by setAccessibleName() and a press action.
class TImageBtn : public QLabel {
    Q_OBJECT
public:
    explicit TImageBtn(QWidget* parent = nullptr);
    ~TImageBtn() override;

    // Each picture is the button's own copy; the setters copy the given one.
    const QPixmap& PictureDown() const { return pictureDown_; }
    const QPixmap& PictureEnter() const { return pictureEnter_; }
    const QPixmap& PictureLeave() const { return pictureLeave_; }
    // What is shown does not change.
    void setPictureDown(const QPixmap& p);
    void setPictureEnter(const QPixmap& p);
    // Also shown at once: the resting picture.
    void setPictureLeave(const QPixmap& p);

    // The shown picture (as assigned, before the transparent colour is cut).
    const QPixmap& Picture() const { return picture_; }

    // Presses the button as a click would (keys, assistive technology).
    void click();

    bool isPressed() const { return pressed_; }
    bool isMouseInside() const { return mouseInside_; }

signals:
    // A left press and release over the button.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void UpdatePicture();
    void showPicture(const QPixmap& p);
    void setMouseInside(bool inside);

    bool pressed_ = false;
    bool mouseInside_ = false;
    bool leftDown_ = false;  // the press held now was one of the left button
    QPixmap pictureDown_;
    QPixmap pictureEnter_;
    QPixmap pictureLeave_;
    QPixmap picture_;
};
