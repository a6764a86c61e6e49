// The hardware subdivision's work mesh and its two steps (shared with the tests): a conforming
// triangle mesh over a polygon near subdividing point lights, each vertex lit with their
// quadratic fall-off.
#pragma once

#include "qModel.h"

// Every split adds one vertex and at least one triangle: the triangles run out first.
inline constexpr int Q_SUBDIV_VERTICES = Q_SUBDIV_TRIANGLES + 1;
inline constexpr int Q_SUBDIV_STAGES = 1 + Q_SHADOW_LAYERS_MAX;  // the texture and the shadow layers

struct SubdivVertex {
  qVec3 position;  // camera space
  qVec2 uv[Q_SUBDIV_STAGES];
  float color[3];  // the polygon's vertex colour, 0..255
  float base[3];   // light before the subdividing lights (0..1 and up)
  float lit[3];    // base plus the subdividing lights
  float specular[3];
  float fog;
  int outline;  // made on an edge of the polygon's outline
  qVec3 screen;
};

struct SubdivTriangle {
  int v[3];
  int neighbour[3];  // across edge k (corner k to corner k + 1); -1 none
  int open;
};

struct SubdivState {
  SubdivVertex vertices[Q_SUBDIV_VERTICES];
  int vertexCount = 0;
  SubdivTriangle triangles[Q_SUBDIV_TRIANGLES];
  int triangleCount = 0;
  int lights[MAX_LIGHTS];  // gModLights entries of the subdividing point lights near the polygon
  int lightCount = 0;
  qVec3 centroid{};
  float radius = 0;  // largest centroid-to-vertex distance
  int stages = 1;    // texture stages carried per vertex
};

// The module's mesh.
SubdivState& modSubdivState();
// Splits edge e (corner e to corner e + 1) of triangle t at its midpoint, a vertex with every
// field averaged and lit by gModSubdivLightVertex, in t and in the neighbour across the edge:
// two new triangles, all four open, the links kept conforming (one new triangle on the
// outline, whose new vertex is marked as an outline vertex). 0, or 1 (nothing changed) when the
// mesh has no room or t or e is out of range.
int gModSubdivSplitEdge(int t, int e);
// The vertex's lit colour: its base colour plus, for each collected light whose squared
// distance d2 is below range2 squared, (diffuse + ambient) x the light's colour, beyond range1
// times ((range2 - sqrt(d2)) x inverse range) squared.
void gModSubdivLightVertex(SubdivVertex* vertex);
