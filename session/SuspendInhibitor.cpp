/*
 * Nested holds collapse into one inhibition: hold, hold, release, release reaches the backend as
 * one inhibit() and one uninhibit().
 */
#include "session/SuspendInhibitor.h"

#include "session/SuspendBackend.h"

SuspendInhibitor::SuspendInhibitor(QString reason, QObject *parent)
    : QObject(parent)
    , m_backend(makeSuspendBackend(reason))
{
}

SuspendInhibitor::~SuspendInhibitor()
{
    if (m_holds > 0)
        m_backend->uninhibit();
}

void SuspendInhibitor::hold()
{
    if (m_holds++ == 0)
        m_backend->inhibit();
}

void SuspendInhibitor::release()
{
    // An unmatched release is ignored, so the count never goes negative.
    if (m_holds == 0 || --m_holds > 0)
        return;
    m_backend->uninhibit();
}
