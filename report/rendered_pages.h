#pragma once
// The pages of one layout run, filled on a worker thread for the preview or
// at once on the caller's thread; readers on other threads see the pages
// laid out so far.
#include "report/report_layout.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace report {

class RenderedPages : public QObject
{
    Q_OBJECT
public:
    explicit RenderedPages(std::shared_ptr<const ReportTemplate> tpl);
    ~RenderedPages() override;

    int pageCount() const;
    bool isComplete() const;
    // A copy of page `number` (from 1); an empty page when out of range.
    Page page(int number) const;
    const ReportTemplate &reportTemplate() const { return *m_template; }
    const std::shared_ptr<const ReportTemplate> &sharedTemplate() const { return m_template; }
    // How the worker's run measures texts: later runs of the same template
    // (printing, PDF) measure them alike. Empty for a run on the caller's thread.
    const std::function<std::unique_ptr<TextMeasurer>()> &measurerFactory() const
    {
        return m_makeMeasurer;
    }

    // Lays out on a worker thread, announcing each page with pageAvailable.
    void startWorker(std::function<std::unique_ptr<TextMeasurer>()> makeMeasurer);
    // Lays out on the caller's thread.
    void runHere(const TextMeasurer &measurer);
    // Stops the worker and waits for it.
    void cancel();
    // Waits for the worker to finish (tests, tools).
    void wait();

signals:
    // Queued to the object's thread; `count` pages are available.
    void pageAvailable(int count);
    void finished();

private:
    void run(const TextMeasurer &measurer);
    void append(Page &&p);
    void markComplete();

    std::shared_ptr<const ReportTemplate> m_template;
    std::function<std::unique_ptr<TextMeasurer>()> m_makeMeasurer;
    mutable std::mutex m_mutex;
    std::vector<Page> m_pages;
    bool m_complete = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};

} // namespace report
