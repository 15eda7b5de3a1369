#include "audio/SampleStream.h"

// The Windows build carries no AAC decoder (Media Foundation's would be the system's, and cannot
// be tested here): the file is named for what it is, and the window says what to convert it to.
std::unique_ptr<SampleStream> openAacStream(std::unique_ptr<ByteSource>, AudioFailure &failure)
{
    failure = {AudioError::Unsupported, AudioContainer::Aac, 0};
    return nullptr;
}
