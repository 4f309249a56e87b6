// The aerological diagram as an SVG 1.1 document, from the same shapes the window draws: the
// batch program's picture of an ascent. No fonts or styles outside the file; numbers with '.'
// whatever the process locale.
#pragma once

#include <string>

#include "check/diagram.h"

namespace varsel {

// A standalone SVG 1.1 document (UTF-8) of `diagram`, kWidth × kHeight user units. Each shape
// carries the class of its layer ("temperature", "dew-point", "isotherm" ...); the shapes of
// the thermodynamic area are clipped to it.
std::string DiagramSvg(const Diagram& diagram);

// The class an SVG shape of `layer` carries.
const char* DiagramLayerName(DiagramLayer layer);

}  // namespace varsel
