#pragma once

#include "preview/SoundPreview.h"

#include <QList>
#include <QObject>

// What a SoundPreview said, in order, recorded from its signals (the test checks it afterwards).
struct PreviewOutcome
{
    explicit PreviewOutcome(SoundPreview &preview)
    {
        QObject::connect(&preview, &SoundPreview::started, [this] { ++started; });
        QObject::connect(&preview, &SoundPreview::failed, [this](PreviewFailure why) { failures << why; });
    }
    PreviewOutcome(const PreviewOutcome &) = delete;
    PreviewOutcome &operator=(const PreviewOutcome &) = delete;

    int started = 0;
    QList<PreviewFailure> failures;
};
