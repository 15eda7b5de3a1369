#pragma once

#include "lists/Geo.h"

#include <QStringView>

#include <optional>

// One coordinate as lists write them: decimal degrees with a point or a comma ("45.5246",
// "45,5246"), or degrees, minutes and seconds with an optional hemisphere letter
// (45°31'28.6"N, 4°52'16"E, N 45 31.476, O for west).
struct CoordinateText
{
    enum class State { Empty, Unreadable, Read };
    State state = State::Empty;
    double degrees = 0;
    // Which axis its hemisphere letter names, if it has one.
    enum class Axis { Unknown, Latitude, Longitude };
    Axis axis = Axis::Unknown;
};

CoordinateText readCoordinate(QStringView text);

// A plain number, with a decimal point or comma: what a field holds when it is written bare.
std::optional<double> readNumber(QStringView text);

// A place typed as "LAT,LON" ("45.7640, 4.8357"; with decimal commas "45,7640, 4,8357"; or in
// degrees, minutes and seconds), in range.
std::optional<GeoPoint> readPlace(QStringView text);
