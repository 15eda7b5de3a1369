#pragma once

#include <optional>
#include <vector>

struct GeoPoint
{
    double lat = 0; // degrees, north positive
    double lon = 0; // degrees, east positive
};

// The mean Earth radius (IUGG), in km.
constexpr double MeanEarthRadiusKm = 6371.0088;

// Great-circle distance on a sphere of the mean Earth radius. Every distance of the library
// comes from here.
double greatCircleKm(GeoPoint a, GeoPoint b);

using GeoLine = std::vector<GeoPoint>;

// A route of one or more lines, walked in their order, and the places on it near a point. The
// segments are indexed on a grid of the route's width, so a long list against a long route costs
// a few segments per point.
class RouteIndex
{
public:
    RouteIndex(const std::vector<GeoLine> &lines, double widthKm);

    struct Place
    {
        double distanceKm; // from the point to the nearest place of the route
        double alongKm;    // from the route's start to that place
    };
    // The nearest place of the route, if it is within the width.
    std::optional<Place> nearest(GeoPoint point) const;
    double lengthKm() const { return m_lengthKm; }

private:
    struct Segment
    {
        GeoPoint a, b;
        double startKm;
    };
    std::optional<Place> onSegment(const Segment &segment, GeoPoint point) const;
    long long cellKey(long long row, long long column) const { return row * 1000003LL + column; }

    std::vector<Segment> m_segments;
    double m_widthKm;
    double m_lengthKm = 0;
    double m_cellDegrees = 1;
    std::vector<std::pair<long long, int>> m_cells; // (cell, segment), sorted by cell
    std::vector<int> m_everywhere;                  // segments across the antimeridian
};
