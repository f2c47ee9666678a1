// What a document keeps at the catalog level and copied pages do not bring
// by themselves: the root form fields of /AcroForm, the optional-content
// groups of /OCProperties, and the embedded files of the /EmbeddedFiles name
// tree. Each writes changed copies back; nothing is changed in place.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "organize/copier.h"
#include "organize/error.h"
#include "organize/name_tree.h"

namespace tavrel::organize::import {

// Lists the copier's root fields in the target's /AcroForm /Fields (a new
// form object when there is none; a reference already listed is listed
// once), so that copied forms keep working side by side with the target's:
// a copied root field whose name another root field has gets the first free
// "name#2", "name#3", …; one without /DA gets the source form's /DA; the
// fonts of the source form's /DR join the target's (with the copier), a name
// that the target gives another font getting a fresh name, which the copied
// /DA texts follow. NoPageTree without a catalog.
OrganizeResult<> register_fields(cos::Document& target, Copier& copier);

// Registers copied optional-content groups, (source, target) pairs, in the
// target's /OCProperties: listed in /OCGs and at the end of /D /Order, and
// in /D /OFF when the source's default configuration hides them (its /OFF
// lists them, or its /BaseState is /OFF and its /ON does not list them),
// else in /D /ON. A group already in /OCGs is passed over. NoPageTree without
// a catalog.
OrganizeResult<> register_layers(cos::Document& target, const cos::Document& source,
                                 std::span<const std::pair<cos::ObjRef, cos::ObjRef>> layers);

// Copies every entry of the source's /EmbeddedFiles name tree into the
// target (with a copier of its own) and appends (key, copied value) to `out`.
void collect_attachments(cos::Document& target, const cos::Document& source, std::vector<NameTreeEntry>& out);

// Writes the gathered entries as the target's one-node /EmbeddedFiles tree,
// sorted by key, a key given before becoming "key (2)", "key (3)", …. The
// other name trees of the catalog's /Names stay. Nothing is written for no
// entries. NoPageTree without a catalog.
OrganizeResult<> set_attachments(cos::Document& target, std::vector<NameTreeEntry> entries);

}  // namespace tavrel::organize::import
