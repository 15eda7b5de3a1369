#pragma once

#include "loading/LoadRunner.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

// Runs a load on the runner and keeps the window live until it ends: a busy cursor, and the given
// controls (those that could start another load or a transfer) greyed meanwhile, then put back as
// they were. Returns nothing when the load was stopped (the window closing).
class BusyLoad
{
public:
    BusyLoad(LoadRunner *runner, const QList<QWidget *> &controls);

    template <typename Result, typename Load>
    std::optional<Result> run(Load load)
    {
        auto slot = m_runner->start<Result>(std::move(load));
        wait();
        return std::move(*slot);
    }

private:
    void wait();

    LoadRunner *m_runner;
    QList<QPointer<QWidget>> m_controls;
};
