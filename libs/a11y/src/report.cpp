/*
 * Turns a finished accessibility report into one self-contained HTML page: a summary with counts
 * by status, then a table of rules for each category.
 */
#include "a11y/report.h"

#include <fmt/format.h>

#include "platform/markup.h"

namespace tavrel::a11y::report {

// Every text that comes from the caller or the document must pass through here before it joins the
// page; a file name with < in it would otherwise open a tag.
std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  platform::append_markup_escaped(out, text);
  return out;
}

std::string report_html(const Report& report, std::string_view file_name, std::string_view created) {
  // This part is not a format string, so the braces of the style rules stay single.
  std::string out =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accessibility Report</title>\n"
      "<style>\n"
      "body{font:14px/1.45 system-ui,sans-serif;margin:24px;color:#1d1d1f}h1{font-size:22px}h2{font-size:17px;"
      "margin-top:28px}table{border-collapse:collapse;width:100%}th,td{border:1px solid #ccc;padding:6px "
      "8px;text-align:left;vertical-align:top}th{background:#f2f2f2}.Failed{color:#b3261e;font-weight:600}.Passed{"
      "color:#1e7b34}ul{margin:4px 0 0;padding-left:18px}\n"
      "</style></head><body>\n<h1>Accessibility Report</h1>\n";
  out += fmt::format("<p>Filename: <b>{}</b><br>Report created: {}</p>\n", esc(file_name), esc(created));
  out += "<h2>Summary</h2>\n<p>";
  // Only failures change this sentence; rules that were skipped or need a manual check show up in
  // the counts below.
  out += report.count(Status::Failed) == 0
             ? "The checker found no problems in this document."
             : "The checker found problems which may prevent the document from being fully accessible.";
  out += "</p>\n<ul>\n";
  for (Status s : {Status::Manual, Status::Skipped, Status::Passed, Status::Failed})
    out += fmt::format("<li>{}: {}</li>\n", s.word(), report.count(s));
  out += "</ul>\n<h2>Detailed Report</h2>\n";
  for (std::size_t c = 0; c < Category::kCount; ++c) {
    const Category category(static_cast<Category::Value>(c));
    out += fmt::format("<h3>{}</h3>\n<table><tr><th>Rule Name</th><th>Status</th><th>Description</th></tr>\n",
                       category.name());
    // Goes through all results once per category, so they need not arrive grouped; within a table
    // they keep their order. A category without results still gets its heading and an empty table.
    for (const RuleResult& r : report.results) {
      if (r.rule.category() != category) continue;
      // The status name serves as the CSS class, so it must match .Failed and .Passed in the style
      // above.
      out += fmt::format("<tr><td>{}</td><td class=\"{}\">{}</td><td>{}", esc(r.rule.name()), r.status.name(),
                         r.status.word(), esc(r.rule.description()));
      if (!r.findings.empty()) {
        out += "<ul>";
        for (const Finding& f : r.findings) out += "<li>" + esc(f.message) + "</li>";
        out += "</ul>";
      }
      out += "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += "</body></html>\n";
  return out;
}

}  // namespace tavrel::a11y::report
