#include "lists/ListReader.h"

#include "lists/Readers.h"
#include "loading/ByteFile.h"
#include "loading/Windows1252.h"

#include <QStringDecoder>

#include <algorithm>

void ReadContext::at(qint64 done, qint64 total) const
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw ByteFile::Stopped();
    if (progress && total > 0)
        progress->store(from + int((to - from) * (double(done) / double(total))), std::memory_order_relaxed);
}

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText decoded;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        decoded.text = utf16(QByteArrayView(bytes).sliced(2));
        decoded.encoding = TextEncoding::Utf16;
        return decoded;
    }
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = QByteArrayView(bytes).sliced(bom ? 3 : 0);
    // Checked a piece at a time before the decoding that counts: a Windows-1252 file is decoded
    // once, and never holds two texts of its size at once.
    QStringDecoder check(QStringDecoder::Utf8);
    QString piece;
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype at = 0; at < body.size() && !check.hasError(); at += Piece) {
        const QByteArrayView part = body.sliced(at, std::min(Piece, body.size() - at));
        piece.resize(check.requiredSpace(part.size()));
        check.appendToBuffer(piece.data(), part);
    }
    if (!check.hasError()) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        decoded.text = utf8(body);
        decoded.encoding = bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8;
        return decoded;
    }
    decoded.text = fromWindows1252(bytes);
    decoded.encoding = TextEncoding::Windows1252;
    return decoded;
}

namespace {
// Text, not a picture, an archive or a program: no NUL, and control characters other than the
// line ends, TAB and form feed rare among the first characters.
bool isText(const QString &text)
{
    const qsizetype sample = std::min<qsizetype>(text.size(), 65536);
    qsizetype controls = 0;
    for (qsizetype i = 0; i < sample; ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == 0)
            return false;
        if ((ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f') || (ch >= 0x7F && ch < 0xA0))
            ++controls;
    }
    if (text.indexOf(QChar(0), sample) >= 0)
        return false;
    return controls * 100 <= sample;
}

ListRead failed(ReadFailure failure, qint64 where = 0)
{
    ListRead read;
    read.failure = failure;
    read.where = where;
    return read;
}
}

ListRead readListBytes(QByteArray bytes, const std::atomic<bool> *stop, std::atomic<int> *progress)
{
    if (bytes.size() > MaxListBytes)
        return failed(ReadFailure::TooLarge);
    ReadContext context{stop, progress, 300, 1000};
    // No text in the encodings read here holds a NUL byte but UTF-16: refused before decoding.
    if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") && bytes.contains('\0'))
        return failed(ReadFailure::NotAList);
    DecodedText decoded = decodeText(bytes);
    context.at(0, 1);
    if (!isText(decoded.text))
        return failed(ReadFailure::NotAList);
    const QString &text = decoded.text;
    const auto at = std::find_if(text.begin(), text.end(), [](QChar ch) { return !ch.isSpace() && ch != QChar(0xFEFF); });
    const QChar first = at == text.end() ? QChar() : *at;

    ListRead read;
    PointList &list = read.list;
    list.encoding = decoded.encoding;
    ReadFailure failure;
    if (first == QLatin1Char('{') || first == QLatin1Char('[')) {
        // QJsonDocument reads UTF-8 only.
        if (decoded.encoding == TextEncoding::Utf8WithBom)
            bytes.remove(0, 3);
        else if (decoded.encoding != TextEncoding::Utf8)
            bytes = text.toUtf8();
        decoded.text.clear();
        failure = readGeoJson(list, bytes, context, read.where);
    } else {
        bytes = QByteArray(); // the text is all the other readers need
        if (first == QLatin1Char('<'))
            failure = readXmlList(list, text, context, read.where);
        else if (looksLikeDeviceFile(text))
            failure = readDeviceFile(list, text, context);
        else
            failure = readCsv(list, text, context);
    }
    if (failure != ReadFailure::None)
        return failed(failure, read.where);
    if (progress)
        progress->store(1000, std::memory_order_relaxed);
    return read;
}

ListRead readList(const FileName &name, const FileAccess &access, std::atomic<int> *progress)
{
    QByteArray bytes;
    try {
        ByteFile file(access);
        file.open(name);
        file.eof(); // a file that did not open fails here
        const qint64 size = file.size();
        if (size > MaxListBytes)
            return failed(ReadFailure::TooLarge);
        const ReadContext context{access.stop, progress, 0, 300};
        // The size is a hint only: a file that grows while it is read is still held to the limit.
        bytes.resize(qsizetype(std::max<qint64>(size, 0)) + 1);
        qint64 done = 0;
        constexpr qint64 Chunk = 1 << 20;
        for (;;) {
            if (done == bytes.size()) {
                if (done > MaxListBytes)
                    return failed(ReadFailure::TooLarge);
                bytes.resize(qsizetype(std::min<qint64>(done * 2 + Chunk, MaxListBytes + 1)));
            }
            const qint64 want = std::min<qint64>(Chunk, bytes.size() - done);
            const qint64 got = file.readInto(bytes.data() + done, want);
            done += got;
            context.at(done, std::max(size, done));
            if (got < want)
                break;
        }
        bytes.resize(done);
    } catch (const ByteFile::IoError &e) {
        ListRead read = failed(ReadFailure::CannotRead);
        read.ioError = QString::fromLatin1(e.what());
        return read;
    }
    return readListBytes(std::move(bytes), access.stop, progress);
}
