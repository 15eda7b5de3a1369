#pragma once

#include <QtGlobal>

// What a sound file holds and why one could not be read: plain values the window and the command
// line put into words.

enum class AudioContainer {
    Wav, // RIFF WAVE, EXTENSIBLE included
    Aiff,
    Flac,
    OggVorbis,
    OggOpus,
    Mp3, // any MPEG audio layer
    Aac, // M4A/MP4 or a bare ADTS stream
    Other, // another format the decoder knows (AU, CAF, W64...)
};

enum class AudioEncoding { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, Compressed };

struct SourceInfo
{
    AudioContainer container = AudioContainer::Other;
    AudioEncoding encoding = AudioEncoding::Compressed;
    int rate = 0; // frames per second; AAC is decoded at 48000 whatever its own rate
    int channels = 0;
    // After a scan, the frames decoded; before it, what the header announced (-1 when it says nothing).
    qint64 frames = -1;

    double seconds() const { return rate > 0 && frames > 0 ? double(frames) / rate : 0.0; }
};

enum class AudioError {
    CannotOpen,  // not a regular file, or the system would not open it
    NotAudio,    // no sound format this program reads
    Unsupported, // a sound this build cannot decode (AAC where no decoder is installed); see container
    Truncated,   // the file ends before the sound its header announces
    BadSamples,  // a sample that is not a number, or infinite
    ReadError,   // the system failed a read: systemError
    NothingKept, // the part asked for holds no sample (past the end, or an empty sound)
};

struct AudioFailure
{
    AudioError error = AudioError::NotAudio;
    AudioContainer container = AudioContainer::Other; // what the file was taken for, when known
    int systemError = 0;
};
