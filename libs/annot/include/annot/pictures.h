// Picture marks: the image and the quarter turn of a placed signature or
// initials picture, the turn of an image stamp's appearance, and the copy of
// a document in which every comment can be drawn.
#pragma once

#include <cstdint>
#include <optional>

#include "annot/error.h"
#include "cos/document.h"

namespace tavrel::annot {

// The image XObject of the picture signature or initials at (page, index):
// a Stamp named LVCustomSignature or LVCustomInitials with /LVPictureImage
// true whose /LVPicture is a reference; none for anything else.
// PageMissing, NoComment, or the errors of page_refs.
AnnotResult<std::optional<cos::ObjRef>> signature_image(const cos::Document& doc, std::uint64_t page,
                                                        std::uint64_t index);

// The stored turn of the annotation's picture (/LVPictureRotate) as 0, 90,
// 180 or 270; 0 when there is none or it is not a whole number. Same errors.
AnnotResult<int> picture_rotation(const cos::Document& doc, std::uint64_t page, std::uint64_t index);

// Turns the normal appearance of an image stamp (/LVPictureImage true) by
// 90, 180 or 270 degrees, replacing its /Matrix; any other value changes
// nothing. The annotation, its /Rect and the image stay as they are.
AnnotResult<> orient_image_stamp(cos::Document& doc, std::uint64_t page, std::uint64_t index, int degrees);

// A copy of the document in which every comment that has no normal
// appearance (links, pop-ups and widgets aside) has one drawn; none when no
// comment needed one or there is no page tree. The document itself is not
// changed; the copy shares its file bytes.
std::optional<cos::Document> with_missing_appearances(const cos::Document& doc);

}  // namespace tavrel::annot
