#pragma once

#include "lists/PointList.h"

#include <QStringList>

#include <variant>
#include <vector>

// The points within radiusKm of a centre.
struct AroundPlace
{
    GeoPoint centre;
    double radiusKm = 0;
};

// The points within widthKm of a route.
struct AlongRoute
{
    std::vector<GeoLine> route;
    double widthKm = 0;
};

// The points whose cell in a column holds one of the values: case, accents and the spaces
// around aside, and "069" the same as "69".
struct KeepValues
{
    int column = -1;
    QStringList values;
};

struct Choice
{
    std::variant<std::monostate, AroundPlace, AlongRoute> area;
    std::optional<KeepValues> keep;
};

// How the points a choice takes are written: in the source's order, nearest the centre first, or
// in the order the route meets them.
enum class WrittenOrder { Source, Nearest, AlongRoute };

struct Chosen
{
    WrittenOrder order = WrittenOrder::Source;
    // The points the choice takes, those to keep first first: the nearest to the centre or to the
    // route, else in the source's order. Indices into PointList::points.
    std::vector<int> ranked;
    // Per point: km to the centre, or to the route where it is within the width; NaN elsewhere.
    // Empty without an area.
    std::vector<double> distanceKm;
    // Per point: km along the route to its nearest place there; NaN off the route. Empty unless
    // along a route.
    std::vector<double> alongKm;
};

Chosen choose(const PointList &list, const Choice &choice);

// The lines of a route file: its paths, else its points in their order.
std::vector<GeoLine> routeOf(const PointList &list);
