#pragma once

// The readers behind readList(), one per format; not for use outside the library.

#include "lists/ListReader.h"

#include <atomic>

struct ReadContext
{
    const std::atomic<bool> *stop = nullptr;
    std::atomic<int> *progress = nullptr;
    int from = 0; // thousandths: where this stage's progress starts and ends
    int to = 1000;

    // done of total: moves the progress, and leaves with ByteFile::Stopped once asked to stop.
    void at(qint64 done, qint64 total) const;
};

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};
DecodedText decodeText(const QByteArray &bytes);

// Each fills list (its format, table, roles, points, paths) from the source's text.
ReadFailure readCsv(PointList &list, const QString &text, const ReadContext &context);
ReadFailure readDeviceFile(PointList &list, const QString &text, const ReadContext &context);
bool looksLikeDeviceFile(QStringView text);
ReadFailure readXmlList(PointList &list, const QString &text, const ReadContext &context, qint64 &where);
ReadFailure readGeoJson(PointList &list, const QByteArray &utf8, const ReadContext &context, qint64 &where);

// Columns judged from their values, where no header names them: the coordinates' pair and the
// name. Sets list.roles and list.order; false when no two columns hold coordinates.
bool judgeColumns(PointList &list);
