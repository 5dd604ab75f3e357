// Precompiled for the client library and the programs built on it: the engine, Dear ImGui, the
// drawing and UI layers, the networking layer and the game protocol. Client headers stay out: they
// change every day and would rebuild the whole client on each edit.
#pragma once

#include "pch/engine.hpp"

#include <imgui.h>

#include "engine/imgui/gui.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui.hpp"
#include "net/link.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/wire.hpp"
