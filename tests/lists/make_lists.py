#!/usr/bin/env python3
"""Writes the lists of points people hold, made up but shaped like the real ones, into a folder:

- radars.csv: a national list of about 3,300 fixed speed cameras in the open-data layout (';',
  decimal commas, Windows-1252, a header with the type, installation date, speed limits and
  coordinates), with a few rows that hold no usable point;
- trajet.gpx: a GPX route from Lyon to Orange along the Rhône valley, a point every few km;
- radars-osm.geojson: an export of speed-camera nodes, most unnamed with only their maxspeed;
- pas-une-liste.pdf: something that is no list at all.

The same folder content on every run (a seeded generator).

  make_lists.py FOLDER
"""

import json
import math
import os
import random
import sys

CITIES = [  # name, department, latitude, longitude, weight
    ("Lyon", "69", 45.7640, 4.8357, 9), ("Paris", "75", 48.8566, 2.3522, 12), ("Marseille", "13", 43.2965, 5.3698, 8),
    ("Toulouse", "31", 43.6047, 1.4442, 6), ("Bordeaux", "33", 44.8378, -0.5792, 6), ("Lille", "59", 50.6292, 3.0573, 6),
    ("Nantes", "44", 47.2184, -1.5536, 5), ("Strasbourg", "67", 48.5734, 7.7521, 4), ("Rennes", "35", 48.1173, -1.6778, 4),
    ("Montpellier", "34", 43.6108, 3.8767, 4), ("Nice", "06", 43.7102, 7.2620, 4), ("Grenoble", "38", 45.1885, 5.7245, 4),
    ("Saint-Étienne", "42", 45.4397, 4.3872, 3), ("Dijon", "21", 47.3220, 5.0415, 3), ("Clermont-Ferrand", "63", 45.7772, 3.0870, 3),
    ("Besançon", "25", 47.2378, 6.0241, 2), ("Valence", "26", 44.9334, 4.8924, 3), ("Montélimar", "26", 44.5581, 4.7509, 2),
    ("Nîmes", "30", 43.8367, 4.3601, 3), ("Avignon", "84", 43.9493, 4.8055, 3), ("Vienne", "38", 45.5246, 4.8712, 2),
    ("Bourg-en-Bresse", "01", 46.2052, 5.2255, 2), ("Mâcon", "71", 46.3069, 4.8287, 2), ("Annecy", "74", 45.8992, 6.1294, 2),
    ("Chambéry", "73", 45.5646, 5.9178, 2), ("Orléans", "45", 47.9030, 1.9093, 3), ("Tours", "37", 47.3941, 0.6848, 3),
    ("Limoges", "87", 45.8336, 1.2611, 2), ("Poitiers", "86", 46.5802, 0.3404, 2), ("Rouen", "76", 49.4432, 1.0999, 3),
    ("Caen", "14", 49.1829, -0.3707, 2), ("Brest", "29", 48.3904, -4.4861, 2), ("Reims", "51", 49.2583, 4.0317, 2),
    ("Metz", "57", 49.1193, 6.1757, 2), ("Nancy", "54", 48.6921, 6.1844, 2), ("Perpignan", "66", 42.6887, 2.8948, 2),
    ("Pau", "64", 43.2951, -0.3708, 2), ("Ajaccio", "2A", 41.9192, 8.7386, 1), ("Bastia", "2B", 42.6977, 9.4508, 1),
    ("Orange", "84", 44.1381, 4.8075, 2),
]
TYPES = ["Radar fixe", "Radar discriminant", "Radar feu rouge", "Radar vitesse moyenne", "Radar passage à niveau",
         "Radar tourelle"]
ROADS = ["A7", "A6", "A9", "A43", "A47", "N7", "N86", "D383", "D907", "N346", "A42", "D1006", "N88", "A46", "D301"]
ROUTE = [(45.7640, 4.8357), (45.6500, 4.8200), (45.5246, 4.8712), (45.3700, 4.8100), (45.2000, 4.8000),
         (45.0500, 4.8300), (44.9334, 4.8924), (44.7600, 4.8300), (44.5581, 4.7509), (44.3800, 4.7200),
         (44.2500, 4.7300), (44.1381, 4.8075)]


def km_to_deg(lat, north_km, east_km):
    return north_km / 111.195, east_km / (111.195 * math.cos(math.radians(lat)))


def route_points(step_km=3.0):
    """The route with a point every step_km or so."""
    out = [ROUTE[0]]
    for (a_lat, a_lon), (b_lat, b_lon) in zip(ROUTE, ROUTE[1:]):
        d_lat, d_lon = (b_lat - a_lat) * 111.195, (b_lon - a_lon) * 111.195 * math.cos(math.radians(a_lat))
        n = max(1, int(math.hypot(d_lat, d_lon) / step_km))
        out += [(a_lat + (b_lat - a_lat) * i / n, a_lon + (b_lon - a_lon) * i / n) for i in range(1, n + 1)]
    return out


def cameras(rng):
    rows = []
    weights = [c[4] for c in CITIES]
    along = route_points(1.0)
    for i in range(3290):
        if i % 60 == 0:
            # On the Rhône valley's motorway, within a few hundred metres of the route.
            lat, lon = along[(i * 7) % len(along)]
            d_lat, d_lon = km_to_deg(lat, rng.uniform(-0.4, 0.4), rng.uniform(-0.4, 0.4))
            city = min(CITIES, key=lambda c: (c[2] - lat) ** 2 + (c[3] - lon) ** 2)
            lat, lon, road = lat + d_lat, lon + d_lon, "A7"
        else:
            city = rng.choices(CITIES, weights)[0]
            spread = 18 if city[1] not in ("75", "69", "13") else 30
            d_lat, d_lon = km_to_deg(city[2], rng.gauss(0, spread), rng.gauss(0, spread))
            lat, lon, road = city[2] + d_lat, city[3] + d_lon, rng.choice(ROADS)
        kind = rng.choices(TYPES, [50, 12, 20, 8, 3, 7])[0]
        speed = rng.choice([50, 70, 80, 90, 110, 130]) if kind != "Radar feu rouge" else 50
        heavy = min(speed, 90) if speed > 80 else speed
        year, month = rng.randint(2003, 2024), rng.randint(1, 12)
        place = f"{road} PR {rng.randint(1, 320)}+{rng.randint(0, 9)}00"
        rows.append([str(100000 + i), kind, f"{year}-{month:02d}-{rng.randint(1, 28):02d}", city[1], city[0], road,
                     place, str(speed), str(heavy), f"{lat:.6f}".replace(".", ","), f"{lon:.6f}".replace(".", ",")])
    # Rows that give no point, as such lists have a few.
    rows.insert(120, ["100120b", "Radar fixe", "2019-05-02", "69", "Lyon", "A6", "A6 PR 3+000", "90", "90", "", ""])
    rows.insert(777, ["100777b", "Radar fixe", "2020-01-10", "13", "Marseille", "A7", "A7 PR 1+200", "70", "70", "n/c",
                      "5,3698"])
    rows.insert(1500, ["101500b", "Radar tourelle", "2022-03-14", "31", "Toulouse", "N124", "N124 PR 2+500", "110",
                       "90", "436,047", "1,4442"])
    return rows


def write_csv(path, rows):
    header = ["Identifiant", "Type", "Date d'installation", "Département", "Commune", "Route", "Emplacement",
              "Vitesse VL (km/h)", "Vitesse PL (km/h)", "Latitude", "Longitude"]
    with open(path, "wb") as f:
        for row in [header] + rows:
            f.write((";".join(row) + "\r\n").encode("cp1252"))


def write_gpx(path):
    points = route_points(3.0)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<gpx version="1.1" creator="planificateur" xmlns="http://www.topografix.com/GPX/1/1">\n'
                '  <rte><name>Lyon - Orange par la vallée du Rhône</name>\n')
        for lat, lon in points:
            f.write(f'    <rtept lat="{lat:.6f}" lon="{lon:.6f}"/>\n')
        f.write('  </rte>\n</gpx>\n')


def write_geojson(path, rng):
    features = []
    for i in range(240):
        city = rng.choice(CITIES[:12])
        d_lat, d_lon = km_to_deg(city[2], rng.gauss(0, 15), rng.gauss(0, 15))
        properties = {"@id": f"node/{900000 + i}", "highway": "speed_camera"}
        if i % 3:
            properties["maxspeed"] = str(rng.choice([50, 70, 80, 90, 110, 130]))
        if i % 40 == 0:
            properties["name"] = "Radar près de Łódź " + str(i)  # not in Windows-1252: transliterated
        features.append({"type": "Feature", "properties": properties,
                         "geometry": {"type": "Point", "coordinates": [round(city[3] + d_lon, 7), round(city[2] + d_lat, 7)]}})
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f, ensure_ascii=False, indent=1)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20241231)
    write_csv(os.path.join(folder, "radars.csv"), cameras(rng))
    write_gpx(os.path.join(folder, "trajet.gpx"))
    write_geojson(os.path.join(folder, "radars-osm.geojson"), rng)
    with open(os.path.join(folder, "pas-une-liste.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nstream\n" + bytes(range(256)) * 8
                + b"\nendstream\nendobj\n%%EOF\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
