#pragma once

// Registers the scene's documents, and the pictures and fonts they show, with the resource
// system. A static library's resources stay unlinked until something names them, so the
// program and the scene tests call this before loading a document.
void initSceneResources();
