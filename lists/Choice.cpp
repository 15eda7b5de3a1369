/*
 * Picks the points a choice takes and ranks them, and turns a list into route lines. One flag per
 * point carries the result: the value filter sets the flags first, the area test then clears more
 * of them and records distances. The indices still flagged are gathered in source order and, when
 * there is an area, sorted by distance.
 */
#include "lists/Choice.h"

#include "lists/Coordinates.h"
#include "lists/TextKey.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {
// Comparisons with NaN are false, which would break a sort; the route branch gives each point it
// takes a real distance, so NaN never becomes a sort key.
constexpr double NotNear = std::numeric_limits<double>::quiet_NaN();

// "069" and "69" are the same value; other texts by their key.
QString valueKey(QStringView text)
{
    const QString key = textKey(text);
    bool number = !key.isEmpty();
    for (const QChar ch : key)
        number = number && ch.isDigit();
    if (!number)
        return key;
    // Stops before the last digit, so "000" becomes "0" and not an empty key.
    qsizetype zeros = 0;
    while (zeros + 1 < key.size() && key[zeros] == QLatin1Char('0'))
        ++zeros;
    return key.mid(zeros);
}
}

Chosen choose(const PointList &list, const Choice &choice)
{
    Chosen chosen;
    const std::size_t count = list.points.size();
    std::vector<char> taken(count, 1);
    if (choice.keep) {
        QSet<QString> wanted;
        for (const QString &value : choice.keep->values)
            wanted.insert(valueKey(value));
        // An empty list of values takes no point, unlike an absent filter, which takes them all.
        for (std::size_t i = 0; i < count; ++i)
            taken[i] = wanted.contains(valueKey(list.table.cell(list.points[i].row, choice.keep->column)));
    }

    if (const auto *around = std::get_if<AroundPlace>(&choice.area)) {
        chosen.order = WrittenOrder::Nearest;
        chosen.distanceKm.resize(count);
        // Points the filter dropped still get their distance here; the route branch leaves theirs
        // NaN and saves the search.
        for (std::size_t i = 0; i < count; ++i) {
            chosen.distanceKm[i] = greatCircleKm(around->centre, list.points[i].at);
            taken[i] = taken[i] && chosen.distanceKm[i] <= around->radiusKm;
        }
    } else if (const auto *along = std::get_if<AlongRoute>(&choice.area)) {
        chosen.order = WrittenOrder::AlongRoute;
        chosen.distanceKm.assign(count, NotNear);
        chosen.alongKm.assign(count, NotNear);
        const RouteIndex route(along->route, along->widthKm);
        for (std::size_t i = 0; i < count; ++i) {
            if (!taken[i])
                continue;
            const std::optional<RouteIndex::Place> place = route.nearest(list.points[i].at);
            taken[i] = place.has_value();
            if (place) {
                chosen.distanceKm[i] = place->distanceKm;
                chosen.alongKm[i] = place->alongKm;
            }
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (taken[i])
            chosen.ranked.push_back(int(i));
    }
    if (!chosen.distanceKm.empty()) {
        // Along a route this too ranks by distance to the route, not by position on it. The stable
        // sort keeps source order on ties: distances 3, 1, 3 give 1, 0, 2.
        std::stable_sort(chosen.ranked.begin(), chosen.ranked.end(), [&](int a, int b) {
            return chosen.distanceKm[std::size_t(a)] < chosen.distanceKm[std::size_t(b)];
        });
    }
    return chosen;
}

std::vector<GeoLine> routeOf(const PointList &list)
{
    if (!list.paths.empty())
        return list.paths;
    GeoLine line;
    for (const ListPoint &point : list.points)
        line.push_back(point.at);
    // A lone point makes no line, so the route comes back empty.
    if (line.size() < 2)
        return {};
    return {line};
}
