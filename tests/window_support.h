#pragma once
#include "app/main_form.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        e.openFilesFolder = dir.path() + "/abertos";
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

#ifndef Q_OS_WIN
// A named pipe at `path`. Reading one without a writer blocks: should the
// program open it for reading, a writer opened after `patience` lets it go on
// (with nothing to read), so a test of it fails instead of hanging.
class Fifo
{
public:
    explicit Fifo(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(3))
        : m_path(QFile::encodeName(path).toStdString())
    {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_thread = std::thread([this, patience] {
            const auto until = std::chrono::steady_clock::now() + patience;
            while (!m_done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Opens only while a reader is waiting on the other side.
            while (!m_done) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    m_released = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Fifo()
    {
        m_done = true;
        m_thread.join();
    }
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;
    bool made() const { return m_made; }
    // Whether a reader was waiting on the pipe and had to be let go.
    bool blockedAReader() const { return m_released; }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
#endif

// A sparse file of `bytes` at `path`: as large as that to the size check,
// nothing on the disk.
inline bool makeSparseFile(const QString &path, qint64 bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(bytes);
}

#ifndef Q_OS_WIN
using testsupport::FileSizeLimit;
#endif

} // namespace windowsupport
