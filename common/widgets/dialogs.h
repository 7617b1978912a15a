#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace tb {

// The one way the windows ask the user something. Every message box,
// confirmation, password prompt and file dialog of both programs goes
// through here, so that tests can give the answers in advance (see
// Dialogs::Script) and no test ever waits on a real modal dialog.
class Dialogs {
public:
    enum class Kind { Message, Confirm, Password, OpenFile, SaveFile };

    struct OpenFileOptions {
        QString initialFolder;
        QString filter;         // "Описание|*.ext;*.ext2" as the windows give it
        QString defaultName;    // default file name
        QString defaultSuffix;  // default extension, without the dot
        bool fileMustExist = true;
        bool folderMustExist = true;
    };

    // A message box with the application title as caption, an information
    // icon and an OK button.
    static void message(QWidget* parent, const QString& text);
    // A Yes/No question ("Да"/"Нет") with a question icon; true for Yes.
    // Closing the box counts as No.
    static bool confirm(QWidget* parent, const QString& text);
    // The masked password prompt: caption, word-wrapped text, one entry of at
    // most 255 characters echoed as "*"; Cancel or closing gives empty text.
    // Not trimmed here: callers trim (tb::trimControl).
    static QString password(QWidget* parent, const QString& caption, const QString& prompt);
    // A file-open dialog; empty text when cancelled, else the full path of the
    // chosen file with "/" as separator (Qt's form, as applicationDirPath()).
    static QString openFile(QWidget* parent, const QString& caption,
                            const OpenFileOptions& options);
    // A file-save dialog (fileMustExist is not used; a chosen file that
    // exists is replaced only once the user agrees); empty text when
    // cancelled, else the full path with "/" as separator.
    static QString saveFile(QWidget* parent, const QString& caption,
                            const OpenFileOptions& options);

    // The file dialog's name filters for a filter in the windows' form:
    // "Описание|*.a;*.b|Все|*" gives {"Описание (*.a *.b)", "Все (*)"}.
    static QStringList nameFilters(const QString& filter);
    // The caption of message and confirmation boxes: the title set with
    // setApplicationTitle(), else the application's display name, else its
    // name.
    static QString applicationTitle();
    // Sets that caption without making it Qt's display name: Qt appends the
    // display name to the title bar of every other window ("Ввод пароля —
    // ..."), and the prompts and file dialogs must show their own captions
    // only.
    static void setApplicationTitle(const QString& title);

    // --- for tests ---
    // While a script is active nothing modal is shown: each call takes the
    // next answer of its kind (confirm: yes/no; password and openFile: the
    // text, empty for Cancel; message: nothing to answer) and records the
    // call. A call with no answer left ends the test process at once with a
    // message naming the kind and the text. One script at a time.
    struct Call {
        Kind kind;
        QString caption;                   // message, confirm: applicationTitle()
        QString text;                      // message, confirm: the text; password: the prompt;
                                           // openFile: the initial folder
        OpenFileOptions fileOptions = {};  // openFile only
    };
    class Script {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        Script& answerConfirm(bool yes);
        Script& answerPassword(const QString& entry);
        Script& answerOpenFile(const QString& path);
        Script& answerSaveFile(const QString& path);
        const std::vector<Call>& calls() const;
        QStringList messages() const;  // the texts of the message boxes shown
        int pending() const;           // answers not taken yet

    private:
        friend class Dialogs;
        std::deque<bool> confirms_;
        std::deque<QString> passwords_;
        std::deque<QString> files_;
        std::deque<QString> saveFiles_;
        std::vector<Call> calls_;
    };
    static bool scripted();
};

}  // namespace tb
