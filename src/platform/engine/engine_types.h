// Registers the engine's own component types (controls, clip player) with a registry.
#pragma once

namespace tapes::engine {
class Registry;
/// Adds Label, Image, Button, TextField and ClipPlayer. Call once per registry, before game types.
void registerEngineTypes(Registry& registry);
} // namespace tapes::engine
