#include "engine/FullscreenPostponement.h"

#include "engine/Console.h"
#include "engine/FullscreenProbe.h"
#include "engine/ReminderScheduler.h"
#include "engine/TimerSource.h"

namespace {

/// How many looks make up the longest wait: the last one releases.
constexpr int maxChecks
    = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(FullscreenPostponement::longest)
        / FullscreenPostponement::checkInterval);

} // namespace

FullscreenPostponement::FullscreenPostponement(
    ReminderScheduler& scheduler, TimerSource& timers, FullscreenProbe& probe, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_timers(timers)
    , m_probe(probe)
{ }

FullscreenPostponement::~FullscreenPostponement() = default;

bool FullscreenPostponement::postpone(std::function<void()> release)
{
    drop();
    if (!release || !m_probe.isOtherFullscreenActive())
        return false;
    Console::line(QStringLiteral("[FullscreenPostponement] 检测到全屏窗口，推迟本次弹窗"));
    m_release = std::move(release);
    m_checks = 0;
    // The countdown has just finished and stays so until someone starts or
    // stops one: any assignment of its active flag means the held break
    // belongs to a countdown that is over.
    m_countdownWatch = connect(&m_scheduler, &ReminderScheduler::isTimerActiveChanged, this, [this] {
        drop();
        Console::line(QStringLiteral("[FullscreenPostponement] 倒计时已重新开始或停止，取消推迟的弹窗"));
    });
    m_checkTimer = m_timers.startRepeating(checkInterval, [this] { check(); });
    return true;
}

void FullscreenPostponement::releaseNow()
{
    if (isPostponing())
        release(QStringLiteral("[FullscreenPostponement] 全屏时推迟休息已关闭，继续本次弹窗"));
}

void FullscreenPostponement::check()
{
    ++m_checks;
    if (!m_probe.isOtherFullscreenActive())
        release(QStringLiteral("[FullscreenPostponement] 全屏窗口已退出，继续本次弹窗"));
    else if (m_checks >= maxChecks)
        release(QStringLiteral("[FullscreenPostponement] 已推迟 15 分钟，不再等待全屏窗口"));
}

void FullscreenPostponement::release(const QString& line)
{
    // Let go of everything first: what the release runs may start or freeze
    // the countdown, which must not count as a cancellation.
    const std::function<void()> held = std::move(m_release);
    drop();
    Console::line(line);
    held();
}

void FullscreenPostponement::drop()
{
    m_release = nullptr;
    m_checkTimer.reset();
    disconnect(m_countdownWatch);
    m_countdownWatch = {};
}
