// The HUD resources every waynet shares, loaded by the first waynet that holds them and freed
// by the last that lets go.
#pragma once

#include <cstdint>

class CQTwoDImage;
struct Image;
struct gw_node;

struct WaynetHudResources {
  int32_t holders = 0;
  gw_node* markerModel = nullptr;  // the scene node "waypoint"; not owned
  CQTwoDImage* icons[2]{};         // the radar's symbols: plain and field-base markers (owned)
  Image* arrows[2][4]{};           // edge arrows by set and direction (library references)
};
extern WaynetHudResources gWaynetHud;
