/*
 * Collects one layout run's pages: run passes each page from layOut to append, which stores it
 * under the mutex and queues pageAvailable to the object's thread, then queues finished unless
 * cancelled. Readers on any thread get counts and page copies under the same mutex.
 */
#include "report/rendered_pages.h"

#include <QMetaObject>

namespace report {

RenderedPages::RenderedPages(std::shared_ptr<const ReportTemplate> tpl) : m_template(std::move(tpl))
{
}

RenderedPages::~RenderedPages()
{
    // The worker's lambda captures this, so it is stopped and joined before the members go away.
    cancel();
}

int RenderedPages::pageCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_pages.size());
}

bool RenderedPages::isComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

Page RenderedPages::page(int number) const
{
    std::lock_guard lock(m_mutex);
    // Numbers start at 1, so page 1 is m_pages[0].
    if (number < 1 || number > static_cast<int>(m_pages.size()))
        return {};
    return m_pages[number - 1];
}

void RenderedPages::append(Page &&p)
{
    int count;
    {
        std::lock_guard lock(m_mutex);
        m_pages.push_back(std::move(p));
        // The count is taken inside the lock, so each signal reports the size just after its own
        // page, e.g. 3 for the third.
        count = static_cast<int>(m_pages.size());
    }
    QMetaObject::invokeMethod(
        this, [this, count] { emit pageAvailable(count); }, Qt::QueuedConnection);
}

void RenderedPages::markComplete()
{
    {
        std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void RenderedPages::run(const TextMeasurer &measurer)
{
    layOut(
        *m_template, measurer, [this](Page &&p) { append(std::move(p)); }, &m_cancel);
    // A cancelled run never reaches markComplete, so isComplete stays false and finished is not
    // sent.
    if (!m_cancel.load())
        markComplete();
}

void RenderedPages::startWorker(std::function<std::unique_ptr<TextMeasurer>()> makeMeasurer)
{
    m_makeMeasurer = std::move(makeMeasurer);
    m_worker = std::thread([this] {
        // The measurer is made on the worker thread itself and lives for the whole run.
        const std::unique_ptr<TextMeasurer> measurer = m_makeMeasurer();
        run(*measurer);
    });
}

void RenderedPages::runHere(const TextMeasurer &measurer)
{
    run(measurer);
}

void RenderedPages::cancel()
{
    // layOut receives this flag's address and checks it; join then waits for the worker to return.
    m_cancel.store(true);
    wait();
}

void RenderedPages::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace report
