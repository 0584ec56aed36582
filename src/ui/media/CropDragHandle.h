#pragma once

// What a crop drag moves: a corner, an edge, or the whole crop (pan).
enum class CropDragHandle { none, tl, tr, bl, br, left, top, right, bottom, pan };
