/*
 * Asks the user through modal Qt dialogs, or answers from a script that a test has prepared. Each
 * asking method first checks a file-wide pointer: with a script active it records the call and,
 * except for plain messages, takes the oldest answer queued for that kind; otherwise it runs a
 * real dialog and returns the result. Both file dialogs share one helper, which turns the caller's
 * options into dialog settings. A script is active from its construction to its destruction, and
 * an answer must be queued before the call that takes it.
 */
#include "common/widgets/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "common/widgets/passwordprompt.h"

namespace tb {

namespace {

// Not owned: the Script object sets this in its constructor and clears it in its destructor. Null
// means real dialogs.
Dialogs::Script* activeScript = nullptr;
QString& explicitTitle() {
    static QString title;
    return title;
}

const char* kindName(Dialogs::Kind kind) {
    switch (kind) {
        case Dialogs::Kind::Message:
            return "message";
        case Dialogs::Kind::Confirm:
            return "confirm";
        case Dialogs::Kind::Password:
            return "password";
        case Dialogs::Kind::OpenFile:
            return "openFile";
        case Dialogs::Kind::SaveFile:
            return "saveFile";
    }
    return "?";
}

// A scripted call without an answer is a broken test; going on with a made-up
// answer would only hide that, so the process ends here, saying which call.
template <typename T>
T takeAnswer(std::deque<T>& answers, Dialogs::Kind kind, const QString& text) {
    if (answers.empty()) {
        qFatal("Dialogs::Script: no %s answer left for \"%s\"", kindName(kind),
               qUtf8Printable(text));
    }
    // Copied before the pop, which destroys the element that front() refers to. An empty queue
    // never gets this far, because qFatal does not return.
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

// The windows' "folder must exist" option: Qt's own dialog accepts a typed
// name in a folder that is not there, so the dialog refuses it itself.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    bool folderMustExist = true;

    // Returning without calling the base leaves the dialog open with the typed name, so the user
    // can correct it.
    void accept() override {
        const QStringList files = selectedFiles();
        if (folderMustExist && !files.isEmpty()) {
            const QFileInfo info(files.first());
            // A folder itself passes, so that Qt can still enter it. For /data/new/a.txt only
            // /data/new has to exist; whether the file must exist is left to the file mode.
            if (!info.isDir() && !QFileInfo(info.absolutePath()).isDir()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    QStringLiteral("Путь не существует:\n%1\nПроверьте правильность "
                                   "пути.")
                        .arg(QDir::toNativeSeparators(info.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

QString Dialogs::applicationTitle() {
    // An empty title counts as not set, so setting an empty one brings back the application's own
    // name.
    if (!explicitTitle().isEmpty())
        return explicitTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

void Dialogs::setApplicationTitle(const QString& title) {
    explicitTitle() = title;
}

void Dialogs::message(QWidget* parent, const QString& text) {
    if (activeScript) {
        activeScript->calls_.push_back({Kind::Message, applicationTitle(), text});
        return;
    }
    QMessageBox box(QMessageBox::Information, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool Dialogs::confirm(QWidget* parent, const QString& text) {
    if (activeScript) {
        activeScript->calls_.push_back({Kind::Confirm, applicationTitle(), text});
        return takeAnswer(activeScript->confirms_, Kind::Confirm, text);
    }
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Esc and the window's close button then act as a click on this button, so clickedButton()
    // below gives No for them too.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString Dialogs::password(QWidget* parent, const QString& caption, const QString& prompt) {
    if (activeScript) {
        activeScript->calls_.push_back({Kind::Password, caption, prompt});
        return takeAnswer(activeScript->passwords_, Kind::Password, prompt);
    }
    return PasswordPrompt::ask(parent, caption, prompt);
}

QStringList Dialogs::nameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts go in pairs, description then patterns. "A|*.a;*.b|B" has three parts: i=0 gives "A
    // (*.a *.b)", and at i=2 the test 3 < 3 ends the loop, dropping the unpaired "B". An empty
    // filter splits into one part and gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'))) {
            if (!pattern.trimmed().isEmpty())
                patterns << pattern.trimmed();
        }
        // Both values go into one arg() call, so a "%2" inside a description is not taken for a
        // placeholder.
        result << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(QLatin1Char(' ')));
    }
    return result;
}

namespace {

// Qt's own dialog rather than the desktop's: the same on every platform and
// usable without a desktop session.
QString runFileDialog(QWidget* parent, const QString& caption,
                      const Dialogs::OpenFileOptions& options, QFileDialog::AcceptMode mode,
                      QFileDialog::FileMode fileMode) {
    FileDialog dialog(parent, caption, options.initialFolder);
    // Set before the other properties, as Qt asks for this option.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The descriptions are shown as the windows give them; the patterns in
    // brackets are only for the dialog.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    dialog.folderMustExist = options.folderMustExist;
    const QStringList filters = Dialogs::nameFilters(options.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.defaultName.isEmpty())
        dialog.selectFile(options.defaultName);
    // Cancel gives an empty string, the same result a script gives for an empty answer.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString Dialogs::openFile(QWidget* parent, const QString& caption, const OpenFileOptions& options) {
    if (activeScript) {
        activeScript->calls_.push_back({Kind::OpenFile, caption, options.initialFolder, options});
        return takeAnswer(activeScript->files_, Kind::OpenFile, caption);
    }
    return runFileDialog(parent, caption, options, QFileDialog::AcceptOpen,
                         options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
}

QString Dialogs::saveFile(QWidget* parent, const QString& caption, const OpenFileOptions& options) {
    if (activeScript) {
        // The whole options are recorded, so a test can check the filter and default name as well
        // as the folder. Answers come from a queue separate from openFile's.
        activeScript->calls_.push_back({Kind::SaveFile, caption, options.initialFolder, options});
        return takeAnswer(activeScript->saveFiles_, Kind::SaveFile, caption);
    }
    return runFileDialog(parent, caption, options, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

bool Dialogs::scripted() {
    return activeScript != nullptr;
}

Dialogs::Script::Script() {
    // A second script would take over the pointer, and its destructor would leave the first one
    // inactive.
    if (activeScript)
        qFatal("Dialogs::Script: a script is already active");
    activeScript = this;
}

// Answers left over are dropped silently; a test that cares checks pending() first.
Dialogs::Script::~Script() {
    activeScript = nullptr;
}

// Order matters only among answers of the same kind. Returning the script lets calls be chained.
Dialogs::Script& Dialogs::Script::answerConfirm(bool yes) {
    confirms_.push_back(yes);
    return *this;
}

Dialogs::Script& Dialogs::Script::answerPassword(const QString& entry) {
    passwords_.push_back(entry);
    return *this;
}

Dialogs::Script& Dialogs::Script::answerOpenFile(const QString& path) {
    files_.push_back(path);
    return *this;
}

Dialogs::Script& Dialogs::Script::answerSaveFile(const QString& path) {
    saveFiles_.push_back(path);
    return *this;
}

// This is the live list: a later dialog call may reallocate it, so references to its elements
// should not be kept across one.
const std::vector<Dialogs::Call>& Dialogs::Script::calls() const {
    return calls_;
}

QStringList Dialogs::Script::messages() const {
    QStringList texts;
    for (const Call& call : calls_) {
        if (call.kind == Kind::Message)
            texts << call.text;
    }
    return texts;
}

int Dialogs::Script::pending() const {
    return int(confirms_.size() + passwords_.size() + files_.size() + saveFiles_.size());
}

}  // namespace tb
