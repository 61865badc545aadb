#pragma once
#include "widgets/dialogs.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QStringList>

#include <functional>

// Answers the program's dialogs from a script and records what was shown.
class ScriptedDialogs : public dialogs::Provider
{
public:
    ScriptedDialogs() { dialogs::install(this); }
    ~ScriptedDialogs() override { dialogs::install(nullptr); }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    QList<dialogs::Message> shown;
    QList<dialogs::Button> answers; // taken in order; the default button when empty
    QStringList files;              // answers to file dialogs; cancelled when empty
    QList<dialogs::FileRequest> fileRequests;

    std::function<void()> onMessage; // runs as each message is shown

    dialogs::Button message(QWidget *, const dialogs::Message &m) override
    {
        shown << m;
        if (onMessage)
            onMessage();
        return answers.isEmpty() ? m.defaultButton : answers.takeFirst();
    }
    QString openFile(QWidget *, const dialogs::FileRequest &r) override
    {
        fileRequests << r;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString saveFile(QWidget *, const dialogs::FileRequest &r) override
    {
        fileRequests << r;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QList<dialogs::Choice> choices; // the choices shown
    QList<int> picks;               // answers to them, taken in order; cancelled when empty
    int choose(QWidget *, const dialogs::Choice &c) override
    {
        choices << c;
        return picks.isEmpty() ? -1 : picks.takeFirst();
    }
    QList<QPair<int, int>> printRanges; // the from-to limits each print dialog got
    bool print(QWidget *, QPrinter *, int minPage, int maxPage) override
    {
        printRanges << qMakePair(minPage, maxPage);
        return !answers.isEmpty() && answers.takeFirst() == dialogs::Button::Ok;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : shown)
            out << m.text;
        return out;
    }
};

// Answers in test tables.
Q_DECLARE_METATYPE(dialogs::Button)
