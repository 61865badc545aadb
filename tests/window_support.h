#pragma once
#include "app/main_form.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <string>

// What the window tests share: a folder standing for the executable's,
// finding controls, loading a proposal as the user does.
namespace windowsupport {

struct AppFolder
{
    QTemporaryDir dir;
    AppFolder() { QDir().mkpath(dir.path() + "/exe"); }
    MainFormEnvironment env() const
    {
        MainFormEnvironment e(dir.path() + "/exe", settingsPath());
        e.supplierDefaultsPath = supplierDefaultsPath();
        return e;
    }
    QString exe(const QString &name) const { return dir.path() + "/exe/" + name; }
    QString settingsPath() const { return dir.path() + "/config/orcavix.ini"; }
    QString supplierDefaultsPath() const { return dir.path() + "/config/orcavix/fornecedor.ini"; }
};

// A control by its name; the test stops when it is missing.
template <class T> T *child(QWidget &parent, const char *name)
{
    T *w = parent.findChild<T *>(name);
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Puts the path into the file name box and loads it.
inline void load(TMainForm &f, const QString &path)
{
    child<QLineEdit>(f, "PropostaEdit")->setText(path);
    f.LoadProposal();
}

inline void load(TMainForm &f, const std::string &path)
{
    load(f, QString::fromStdString(path));
}

} // namespace windowsupport
