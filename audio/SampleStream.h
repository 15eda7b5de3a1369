#pragma once

#include "audio/AudioSource.h"
#include "loading/ByteSource.h"
#include "loading/FileName.h"

#include <memory>
#include <optional>

// A decoded sound read as a stream of interleaved float frames, so that no file is ever held whole.
class SampleStream
{
public:
    virtual ~SampleStream() = default;

    const SourceInfo &info() const { return m_info; }
    // Up to frames frames into out (frames * channels floats); 0 at the end, -1 on a failure (failure()).
    virtual qint64 read(float *out, qint64 frames) = 0;
    // To frame (from the first); false where the decoder cannot, and the caller reads up to it.
    virtual bool seek(qint64 frame) = 0;
    // Frames the header announced that a full read fell short of, past the decoder's own slack:
    // a check run once the whole stream has been read.
    virtual bool endsEarly(qint64 decoded) const = 0;

    const AudioFailure &failure() const { return m_failure; }

protected:
    SourceInfo m_info;
    AudioFailure m_failure;
};

struct OpenedStream
{
    std::unique_ptr<SampleStream> stream;
    AudioFailure failure; // when stream is null
};

// Opens the named file as the loaders do (access.open, else regular files only, by the name's own
// bytes) and hands it to the decoder that knows its format.
OpenedStream openSampleStream(const FileName &name, const FileAccess &access);

// The platform's decoder of AAC (M4A/MP4, ADTS), over a file already open; null with failure set
// where there is none or it refuses the file.
std::unique_ptr<SampleStream> openAacStream(std::unique_ptr<ByteSource> source, AudioFailure &failure);
