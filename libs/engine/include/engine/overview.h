// The records the engine shares with the inspector and the renderer: the
// document overview, the error of opening a document, and the render
// settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/ref.h"
#include "inspect/inspector.h"
#include "inspect/records.h"
#include "render/config.h"

namespace tavrel::engine {

using ObjRef = cos::ObjRef;

// The inspector's overview records.
using OverviewRect = inspect::Rect;
using PageInfo = inspect::PageInfo;
using Annotation = inspect::Annotation;
using FieldKind = inspect::FieldKind;
using OverviewField = inspect::Field;
using LayerState = inspect::LayerState;
using LayerChange = inspect::LayerChange;
using Layer = inspect::Layer;
using DocInfo = inspect::DocInfo;

// The renderer's records: the error of opening a document, the layer
// choices and the render settings.
using OpenError = render::OpenError;
using LayerChoice = render::LayerChoice;
using LayerChoices = render::LayerChoices;
using RenderConfig = render::RenderConfig;

// "2024-01-31 12:00" for a PDF date; anything else unchanged.
using inspect::pretty_date;

}  // namespace tavrel::engine
