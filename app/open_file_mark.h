#pragma once
#include <QString>

#include <memory>
#include <vector>

class QLockFile;

// Which proposal files this user's windows hold open, so that a window
// loading a file another window holds can say so. A window holds one of a
// few lock files named after the proposal's path in a folder of the user's;
// the locks go with the window, or with its process when that ends.
class OpenFileMark
{
public:
    // No folder: nothing is marked and no window is ever found.
    explicit OpenFileMark(QString folder);
    ~OpenFileMark();
    OpenFileMark(const OpenFileMark &) = delete;
    OpenFileMark &operator=(const OpenFileMark &) = delete;

    // Marks `path` as held by this window, in place of what it held before;
    // true when another window holds the same file.
    bool hold(const QString &path);
    void release();

    // The folder the running program uses: private to the user, emptied
    // at logout where the system has such a place.
    static QString standardFolder();

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};
