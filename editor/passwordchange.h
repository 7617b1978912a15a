#pragma once

// The editor's change of the administration password without a window, over
// the view on Adm and the dialogs facade (the prompts and messages).

class QWidget;

namespace tb {
class Dataset;
}

namespace editor {

class PasswordChange {
public:
    // adm: the view on Adm, opened only to store the password and closed
    // again. dialogParent: the window the prompts and messages stand over.
    PasswordChange(tb::Dataset& adm, QWidget* dialogParent = nullptr);

    // Asks for the new password and its repetition (both trimmed) until
    // the two agree, saying so when they do not; an empty pair changes
    // nothing. Stores the stored form in the first row of Adm and reports
    // success, or why the change did not reach the file. True when stored.
    bool run();

private:
    tb::Dataset& adm_;
    QWidget* dialogParent_;
};

}  // namespace editor
