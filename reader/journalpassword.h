#pragma once

// The journal's administration password without a window: opening the
// journal behind it and changing it, over the view on Adm and the dialogs
// facade (the prompts and messages).

class QWidget;

namespace tb {
class Dataset;
}

namespace reader {

class JournalPassword {
public:
    // adm: the view on Adm, open only while one of these runs.
    // dialogParent: the window the prompt and messages stand over.
    JournalPassword(tb::Dataset& adm, QWidget* dialogParent = nullptr);

    // Asks for the administration password (trimmed; Cancel gives empty
    // text) and tells whether it opens the journal. A wrong entry shows
    // nothing; a table that cannot be opened shows the engine's text, a
    // password that cannot be checked the password library's.
    bool unlock();
    // Asks once for a new password and stores its stored form; an entry
    // empty after trimming changes nothing. A failed store is shown with
    // the data layer's text.
    void change();

private:
    tb::Dataset& adm_;
    QWidget* dialogParent_;
};

}  // namespace reader
