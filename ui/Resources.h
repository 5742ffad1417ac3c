// The compiled-in resources (the icon, resources/velmora.qrc).
#pragma once

// Registers the resources; safe to call again. They live in a static
// library, so nothing registers them on its own.
void InitVelmoraResources();
