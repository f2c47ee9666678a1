// Small dynamic XFA forms made in memory: a body of template nodes inside
// the subform form1, with its data, and the pieces such bodies are made of.
#pragma once

#include <string>

#include "engine_fixture.h"

namespace tavrel::engine::testing::xfa_forms {

// A dynamic form: `body` inside the subform form1 (top to bottom), and the
// data of form1.
inline cos::SharedBuffer form_pdf(const std::string& body, const std::string& data = "") {
  const std::string xdp =
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>" +
      body +
      "</subform></template><xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>" +
      data + "</form1></xfa:data></xfa:datasets></xdp:xdp>";
  return pdf_of({"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /NeedsRendering true >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                 "<< /Fields [] /XFA 5 0 R >>", stream_body("", xdp)},
                "/Root 1 0 R");
}

inline std::string text_field(const std::string& name, const std::string& inside = "") {
  return "<field name='" + name + "' w='100pt' h='20pt'>" + inside + "</field>";
}
inline std::string script(const std::string& text, bool formcalc = false) {
  return std::string("<script contentType='") + (formcalc ? "application/x-formcalc" : "application/x-javascript") +
         "'>" + text + "</script>";
}
inline std::string event(const std::string& activity, const std::string& text, bool formcalc = false) {
  return "<event activity='" + activity + "'>" + script(text, formcalc) + "</event>";
}
inline std::string button(const std::string& name, const std::string& click) {
  return "<field name='" + name + "' w='60pt' h='20pt'><ui><button/></ui>" + event("click", click) + "</field>";
}

}  // namespace tavrel::engine::testing::xfa_forms
