#include "app/open_file_mark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// More windows on one file than this all still learn of the others.
constexpr int Slots = 16;

// The same file however it is named: links resolved, and on Windows in
// one letter case.
QString fileKey(const QString &path)
{
    const QFileInfo info(path);
    QString key = info.canonicalFilePath();
    if (key.isEmpty())
        key = info.absoluteFilePath();
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

OpenFileMark::OpenFileMark(QString folder) : m_folder(std::move(folder)) {}

OpenFileMark::~OpenFileMark() = default;

void OpenFileMark::release()
{
    m_lock.reset(); // unlocks and removes its file
}

bool OpenFileMark::hold(const QString &path)
{
    release();
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    const QString stem = m_folder + QLatin1Char('/') + fileKey(path);
    bool others = false;
    for (int i = 0; i < Slots; ++i) {
        auto lock = std::make_unique<QLockFile>(stem + QStringLiteral("-%1.lock").arg(i));
        // A lock whose holder is gone is taken over; a live holder's lock
        // (held by the system too) never is, however old.
        if (lock->tryLock(0)) {
            if (!m_lock)
                m_lock = std::move(lock);
        } else if (lock->error() == QLockFile::LockFailedError) {
            others = true;
        }
    }
    return others;
}

QString OpenFileMark::standardFolder()
{
#ifdef Q_OS_WIN
    // The user's own temporary folder.
    const QString base = QDir::tempPath();
#else
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
#endif
    return base.isEmpty() ? QString() : base + QStringLiteral("/orcavix-abertos");
}
