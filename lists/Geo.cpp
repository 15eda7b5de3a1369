/*
 * Measures distances on a sphere and finds the place on a route nearest to a point. The RouteIndex
 * constructor cuts the lines into segments, each with its distance from the start, and enters them
 * in the grid cells their widened boxes touch; segments that suit no box go to m_everywhere.
 * nearest() then tries the segments of the point's own cell and those of m_everywhere, and
 * onSegment() works out the exact distance and applies the width. Lookups must use the cell size
 * the constructor settled on, since the cell keys depend on it.
 */
#include "lists/Geo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double Radians = Pi / 180;
constexpr double KmPerDegree = MeanEarthRadiusKm * Radians;

using Vec = std::array<double, 3>;

Vec toVec(GeoPoint p)
{
    const double lat = p.lat * Radians, lon = p.lon * Radians;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// The vector need not have unit length, as atan2 uses only ratios; onSegment() passes a foot that
// is not normalised.
GeoPoint toGeo(const Vec &v)
{
    return {std::atan2(v[2], std::hypot(v[0], v[1])) / Radians, std::atan2(v[1], v[0]) / Radians};
}

Vec cross(const Vec &a, const Vec &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec &a) { return std::sqrt(dot(a, a)); }
}

double greatCircleKm(GeoPoint a, GeoPoint b)
{
    // The haversine formula: well conditioned for the short distances that matter here.
    const double dLat = (b.lat - a.lat) * Radians;
    const double dLon = (b.lon - a.lon) * Radians;
    const double s = std::sin(dLat / 2), t = std::sin(dLon / 2);
    const double h = s * s + std::cos(a.lat * Radians) * std::cos(b.lat * Radians) * t * t;
    // For nearly opposite points rounding can push the root just above 1, where asin would give
    // NaN.
    return 2 * MeanEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

RouteIndex::RouteIndex(const std::vector<GeoLine> &lines, double widthKm)
    : m_widthKm(widthKm)
{
    for (const GeoLine &line : lines) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            // The start is the length of the route so far, without the gaps between lines: after a
            // first line of 10 km the second starts at 10, wherever it lies.
            m_segments.push_back({line[i], line[i + 1], m_lengthKm});
            m_lengthKm += greatCircleKm(line[i], line[i + 1]);
        }
        // A segment of no length lets a line of one point be found too.
        if (line.size() == 1)
            m_segments.push_back({line[0], line[0], m_lengthKm});
    }

    // Cells about twice the width across, so that a point's cell holds every segment within the
    // width of it; never so small that a long route fills millions of cells.
    const double widthDegrees = widthKm / KmPerDegree;
    m_cellDegrees = std::max(2 * widthDegrees, 0.01);
    for (;;) {
        m_cells.clear();
        m_everywhere.clear();
        bool tooMany = false;
        for (int s = 0; s < int(m_segments.size()) && !tooMany; ++s) {
            const Segment &seg = m_segments[std::size_t(s)];
            // Longitudes 179 and -179 differ by 358, and a box from the lower to the higher would
            // cover the wrong side of the globe.
            if (std::abs(seg.b.lon - seg.a.lon) > 180) {
                m_everywhere.push_back(s);
                continue;
            }
            // A great circle bows away from the straight line between its ends: a margin for it.
            const double lengthKm = greatCircleKm(seg.a, seg.b);
            // The margin grows with the square of the length: about 0.39 km for a segment of 100
            // km, about 39 km for 1000 km, here turned into degrees.
            const double bowDegrees = lengthKm * lengthKm / (4 * MeanEarthRadiusKm) / KmPerDegree;
            const double latMargin = widthDegrees + bowDegrees + 1e-9;
            const double minLat = std::max(-90.0, std::min(seg.a.lat, seg.b.lat) - latMargin);
            const double maxLat = std::min(90.0, std::max(seg.a.lat, seg.b.lat) + latMargin);
            // A degree of longitude shrinks with the cosine of the latitude, so the box edge
            // nearest a pole sets the margin: at 60 degrees it is twice the latitude margin.
            const double cosLat = std::cos(std::max(std::abs(minLat), std::abs(maxLat)) * Radians);
            const double lonMargin = cosLat < 0.01 ? 360 : latMargin / cosLat;
            if (lonMargin >= 180) {
                m_everywhere.push_back(s);
                continue;
            }
            const double minLon = std::min(seg.a.lon, seg.b.lon) - lonMargin;
            const double maxLon = std::max(seg.a.lon, seg.b.lon) + lonMargin;
            const auto r0 = (long long)std::floor(minLat / m_cellDegrees), r1 = (long long)std::floor(maxLat / m_cellDegrees);
            const auto c0 = (long long)std::floor(minLon / m_cellDegrees), c1 = (long long)std::floor(maxLon / m_cellDegrees);
            // Margins aside, a box of 5 by 5 degrees in cells of 0.01 takes 501 * 501 = 251001
            // cells, which is too many; everything is then entered afresh with cells of 0.02,
            // where 251 * 251 = 63001 pass.
            if ((r1 - r0 + 1) * (c1 - c0 + 1) > 100000) {
                tooMany = true;
                break;
            }
            for (long long r = r0; r <= r1; ++r) {
                for (long long c = c0; c <= c1; ++c)
                    m_cells.emplace_back(cellKey(r, c), s);
            }
            if (m_cells.size() > 4000000)
                tooMany = true;
        }
        if (!tooMany)
            break;
        m_cellDegrees *= 2;
    }
    std::sort(m_cells.begin(), m_cells.end());
}

std::optional<RouteIndex::Place> RouteIndex::onSegment(const Segment &segment, GeoPoint point) const
{
    const Vec a = toVec(segment.a), b = toVec(segment.b), p = toVec(point);
    // The foot of the point on the segment's great circle, if it falls between the ends; else
    // the nearer end.
    const Vec n = cross(a, b);
    GeoPoint foot = segment.a;
    bool inside = false;
    // Ends that coincide or lie opposite each other define no single great circle, so the nearer
    // end is used.
    if (const double length = norm(n); length > 1e-15) {
        const Vec unit{n[0] / length, n[1] / length, n[2] / length};
        const double off = dot(p, unit);
        Vec f{p[0] - off * unit[0], p[1] - off * unit[1], p[2] - off * unit[2]};
        // The foot lies between the ends when the turns from a to f and from f to b both go the
        // same way as the turn from a to b.
        if (norm(f) > 1e-15 && dot(cross(a, f), n) >= 0 && dot(cross(f, b), n) >= 0) {
            foot = toGeo(f);
            inside = true;
        }
    }
    if (!inside && greatCircleKm(point, segment.b) < greatCircleKm(point, segment.a))
        foot = segment.b;
    const double distance = greatCircleKm(point, foot);
    if (distance > m_widthKm)
        return std::nullopt;
    return Place{distance, segment.startKm + greatCircleKm(segment.a, foot)};
}

std::optional<RouteIndex::Place> RouteIndex::nearest(GeoPoint point) const
{
    std::optional<Place> best;
    auto consider = [&](int s) {
        const std::optional<Place> place = onSegment(m_segments[std::size_t(s)], point);
        if (place && (!best || place->distanceKm < best->distanceKm))
            best = place;
    };
    const long long key = cellKey((long long)std::floor(point.lat / m_cellDegrees),
                                  (long long)std::floor(point.lon / m_cellDegrees));
    // No segment index is below -1, so the search lands on the cell's first entry; this relies on
    // the sort at the end of the constructor.
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(key, -1));
    for (; it != m_cells.end() && it->first == key; ++it)
        consider(it->second);
    for (int s : m_everywhere)
        consider(s);
    return best;
}
