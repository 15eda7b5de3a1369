/*
 * Turns captured samples into the fixed-size device image and a rounded memory percentage.
 */
#include "sound/SoundImage.h"

#include <algorithm>

QByteArray soundImage(const SoundBufferArray &buffer, int count)
{
    QByteArray image(SoundImageSize, '\0');
    const int last = std::clamp(count, 0, SoundImageSize - 1);
    for (int i = 0; i <= last; ++i)
        image[i] = char(buffer[std::size_t(i)]);
    return image;
}

int percentOfSoundMemory(int count)
{
    constexpr int SamplesPerPercent = 118;
    int p = count / SamplesPerPercent;
    const int rest = count % SamplesPerPercent;
    // Ties, by example: 59 samples stay at 0, 177 (1 rest 59) become 2.
    if (2 * rest > SamplesPerPercent || (2 * rest == SamplesPerPercent && p % 2 == 1))
        ++p;
    return p;
}
