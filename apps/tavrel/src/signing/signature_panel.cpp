// The Signatures page's signed entries as the signing room draws them, the
// certificate viewer and the question asked before a certificate is
// trusted.
#include <fmt/format.h>

#include <any>
#include <cmath>
#include <memory>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "dialogs/dialog_kinds.h"
#include "signing/certs.h"
#include "signing/signing.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::sign_ui {

namespace i18n = ui::i18n;

namespace {

const ui::FontId kSmall{"proportional", 11.5F};

// Unknown leaves the switch and shares the final return, so a value outside the listed cases also
// reads as unknown and never as valid.
std::string_view status_line(sign::pdf::SignatureStatus status) {
  switch (status) {
    case sign::pdf::SignatureStatus::Valid: return "Signature is valid:";
    case sign::pdf::SignatureStatus::Invalid: return "Signature is INVALID:";
    case sign::pdf::SignatureStatus::Unknown: break;
  }
  return "Signature validity is UNKNOWN:";
}

// A signed entry's body; what its buttons ask for.
std::optional<SignatureAct> signed_body(ui::Ui& ui, const ui::Tokens& t, const sign::pdf::SignatureInfo& info) {
  using Kind = SignatureAct::Kind;
  // Holds one request for this draw; if two buttons were clicked in the same frame, the later one
  // would replace the earlier.
  std::optional<SignatureAct> act;
  ui.label_in(i18n::t(status_line(info.status)), ui::theme::semibold(12));
  for (const std::string& message : info.messages) ui.label_wrapped("\u2022 " + message, kSmall, t.text_muted);
  ui.add_space(4);
  ui.label_in(i18n::t("Signature Details"), ui::theme::semibold(12));
  for (const std::string& line : detail_lines(info)) ui.label_wrapped(line, kSmall, t.text);
  // The page index counts from 0 and is shown from 1, so index 0 reads "page 1", while the request
  // carries the index unchanged. Without a page the field's name is plain text, as there is
  // nowhere to go.
  if (info.page) {
    const std::string where = i18n::fmt(i18n::t("Field: {field} on page {p}"),
                                        {{"field", info.field_name}, {"p", std::to_string(*info.page + 1)}});
    if (ui.button(where).clicked) act = SignatureAct{Kind::GoToPage, *info.page, 0, {}};
  } else {
    ui.label_wrapped(fmt::format("{}: {}", i18n::t("Field"), info.field_name), kSmall, t.text);
  }
  ui.add_space(4);
  ui.horizontal_wrapped({6, 4}, false, [&](ui::Ui& row) {
    // The button is drawn only when trust_offer returns a certificate, because the test of offer
    // comes first and cuts the condition short.
    if (auto offer = trust_offer(info);
        offer && ui::widgets::pill_button(row, i18n::t("Add to trusted certificates"), false).clicked)
      act = SignatureAct{Kind::Trust, 0, 0, {*offer}};
    if (ui::widgets::pill_button(row, i18n::t("View signed version"), false).clicked)
      act = SignatureAct{Kind::ViewSignedVersion, 0, info.covered_length, {}};
    // This leaves the row's lambda, not signed_body, so a request already set by the buttons
    // before it is still returned.
    if (!info.certificate) return;
    if (ui::widgets::pill_button(row, i18n::t("Show certificate\u2026"), false).clicked)
      act = SignatureAct{Kind::ShowCertificates, 0, 0, shown_chain(info)};
    if (ui::widgets::pill_button(row, i18n::t("Export certificate\u2026"), false).clicked)
      act = SignatureAct{Kind::ExportCertificate, 0, 0, {*info.certificate}};
  });
  return act;
}

// The question before trusting; true: Trust, false: Cancel, none: not yet.
std::optional<bool> trust_prompt(ui::Ui& ui, const ui::Tokens& t, const Certificate& c) {
  title(ui, i18n::t("Trust this certificate?"));
  for (const std::string& line : trust_question(c))
    ui.label_wrapped(line, ui.ctx().style().text_style(ui::TextStyle::Body), t.text);
  ui.add_space(10);
  // Stays empty in every frame without a click, which the callers read as a question still open.
  std::optional<bool> answer;
  ui.horizontal_right_to_left([&](ui::Ui& right) {
    if (ui::widgets::pill_button(right, i18n::t("Trust"), true).clicked) answer = true;
    if (ui::widgets::pill_button(right, i18n::t("Cancel"), false).clicked) answer = false;
  });
  return answer;
}

// Two columns, 12 points apart, 5 between rows.
void rows_grid(ui::Ui& ui, const ui::Tokens& t, const std::vector<CertRow>& rows) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  for (const CertRow& row : rows) {
    ui.horizontal([&](ui::Ui& line) {
      // The columns and their gap, 130 + 12 + 298, add up to the 440 points that cert_viewer gives
      // its page; change one and the others must follow.
      line.frame(ui::FrameStyle{}, 130, [&](ui::Ui& cell) { cell.label_in(i18n::t(row.label), body, t.text_muted); });
      line.add_space(12);
      line.frame(ui::FrameStyle{}, 298, [&](ui::Ui& cell) { cell.label_wrapped(row.value, body, t.text); });
    });
    ui.add_space(5);
  }
}

}  // namespace

// Changes only the selection and the tab in v. Trusting and exporting are returned as an action
// for the caller to carry out, so drawing the viewer does not itself change the trusted list.
CertViewerResult cert_viewer(ui::Ui& ui, CertViewer& v, std::span<const Certificate> trusted, const ui::Tokens& t) {
  CertViewerResult result;
  title(ui, i18n::t("Certificate Viewer"));
  ui.label_in(i18n::t("This dialog shows the details of a certificate and its chain."),
              ui.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
  ui.add_space(8);
  // Brings an outdated selection back into range: 5 in a chain of three becomes 2. An empty chain
  // gives 0, which the check before the right-hand column then catches.
  if (v.selected >= v.chain.size()) v.selected = v.chain.empty() ? 0 : v.chain.size() - 1;
  ui.horizontal([&](ui::Ui& columns) {
    columns.frame(ui::FrameStyle{}, 200, [&](ui::Ui& list) {
      std::size_t position = 0;
      // i is the certificate's index in the chain, while position counts the rows drawn. The
      // indent follows position, so the third row is set in by 24 points whichever certificate it
      // shows.
      for (const std::size_t i : chain_order(v.chain.size())) {
        ui::FrameStyle indent;
        indent.inner_margin.left = std::round(12.0F * static_cast<float>(position) * 32) / 32;
        list.frame(indent, std::nullopt, [&](ui::Ui& row) {
          if (row.selectable(v.selected == i, v.chain[i].display_name()).clicked) v.selected = i;
        });
        ++position;
      }
    });
    // An empty chain stops here, inside the columns' lambda, so the OK button below is still drawn
    // and the viewer can be closed.
    if (v.selected >= v.chain.size()) return;
    // Read after the list has been drawn, so a click on another certificate shows its page in the
    // same frame.
    const Certificate& c = v.chain[v.selected];
    columns.frame(ui::FrameStyle{}, 440, [&](ui::Ui& page) {
      page.horizontal([&](ui::Ui& pills) {
        const std::pair<CertTab, std::string_view> tabs[] = {
            {CertTab::Summary, "Summary"}, {CertTab::Details, "Details"}, {CertTab::Trust, "Trust"}};
        for (const auto& [tab, label] : tabs)
          if (ui::widgets::pill_button(pills, i18n::t(label), v.tab == tab).clicked) v.tab = tab;
      });
      page.add_space(8);
      switch (v.tab) {
        case CertTab::Summary: rows_grid(page, t, summary_rows(c)); break;
        case CertTab::Details: rows_grid(page, t, details_rows(c)); break;
        case CertTab::Trust:
          page.label_wrapped(i18n::t(trust_text(v, trusted)), page.ctx().style().text_style(ui::TextStyle::Body),
                             t.text);
          page.add_space(8);
          // The button is left out for a certificate that is already trusted. The action takes its
          // own certificate, so it does not depend on the chain after the viewer returns.
          if (!is_trusted(c, trusted) &&
              ui::widgets::pill_button(page, i18n::t("Add to Trusted Certificates"), false).clicked)
            result.action = CertAction{CertAction::Kind::Trust, c};
          break;
      }
      page.add_space(8);
      if (ui::widgets::pill_button(page, i18n::t("Export\u2026"), false).clicked)
        result.action = CertAction{CertAction::Kind::Export, c};
    });
  });
  ui.add_space(10);
  if (ui::widgets::pill_button(ui, i18n::t("OK"), true).clicked) result.close = true;
  return result;
}

// One certs.asking serves both places that put the trust question, and asking_in_viewer says which
// of them draws it. Whatever sets a question must set the flag to match, or it appears in the
// wrong place.
void plug_in_certs(RoomContext cx) {
  Certs& certs = cx.state<Certs>();
  cx.requests.handle<asks::SignatureDetails>([cx](asks::SignatureDetails& r) {
    if (r.ui == nullptr || r.tokens == nullptr || r.record == nullptr) return;
    // The pointer form of any_cast gives null for details of another type instead of throwing, so
    // an entry that is not a signature is passed over.
    const auto* info = std::any_cast<sign::pdf::SignatureInfo>(&r.record->details);
    if (info == nullptr) return;
    // Carried out once the page is drawn, at the queue's next drain.
    if (auto act = signed_body(*r.ui, *r.tokens, *info)) cx.requests.push(std::move(*act));
  });
  cx.requests.handle<SignatureAct>([cx, &certs](SignatureAct& act) { carry_out(cx, certs, act); });
  cx.requests.handle<asks::OpenRevision>([cx](asks::OpenRevision& r) { open_revision(cx, r.revision); });

  dialogs::DialogKind viewer;
  // The body draws its own heading.
  viewer.title = std::string_view();
  viewer.body = [cx, &certs](ui::Ui& ui, Dialog, const ui::Tokens& t, DialogOutcome& outcome) {
    if (!certs.viewer) {
      outcome.close = true;
      return true;
    }
    // The question takes the viewer's place within the same dialog. Once it is answered either
    // way, the viewer is drawn again in the next frame with its selection and tab unchanged.
    if (certs.asking && certs.asking_in_viewer) {
      if (const std::optional<bool> answer = trust_prompt(ui, t, *certs.asking)) {
        // Trusting comes before the reset, since it is passed the certificate held in
        // certs.asking.
        if (*answer) trust_certificate(cx, *certs.asking);
        certs.asking.reset();
      }
      return true;
    }
    // Fetched at each draw, so a certificate trusted a moment ago is already counted when the
    // viewer returns.
    const std::vector<Certificate> trusted = trusted_of(cx.session);
    CertViewerResult result = cert_viewer(ui, *certs.viewer, trusted, t);
    // Closing takes precedence over an action from the same frame.
    if (result.close) {
      outcome.close = true;
    } else if (result.action && result.action->kind == CertAction::Kind::Trust) {
      // Trust only raises the question here; the certificate is trusted after the user confirms it
      // in a later frame.
      certs.asking = std::move(result.action->certificate);
      certs.asking_in_viewer = true;
    } else if (result.action) {
      export_certificate(cx, result.action->certificate);
    }
    return true;
  };
  viewer.closed = [&certs] {
    certs.viewer.reset();
    // Drops the viewer's own question with the viewer. One asked from the panel has the flag unset
    // and stays.
    if (certs.asking_in_viewer) certs.asking.reset();
  };
  cx.dialog_kinds.fill(Dialog::Kind::CertificateViewer, std::move(viewer));

  // The panel's question, over the window while no dialog is open.
  dialogs::RoomModal prompt;
  prompt.id = ui::Id::from("tavrel-trust-prompt");
  // Shared between two callbacks: the body stores the click in it, and the answer callback takes
  // it out.
  auto answer = std::make_shared<std::optional<bool>>();
  prompt.open = [&certs] { return certs.asking && !certs.asking_in_viewer; };
  prompt.body = [&certs, answer](ui::Ui& ui, const ui::Tokens& t) {
    if (certs.asking) *answer = trust_prompt(ui, t, *certs.asking);
  };
  prompt.answer = [cx, &certs, answer](bool dismissed) {
    // Dismissing counts as Cancel. Otherwise the stored answer is taken and the slot emptied in
    // one step, so a Trust given to one certificate cannot answer the question about the next.
    const std::optional<bool> taken = dismissed ? std::optional(false) : std::exchange(*answer, std::nullopt);
    if (!taken) return;
    // The certificate is used before certs.asking is reset; the reset is also what makes open()
    // false and takes the prompt away.
    if (*taken && certs.asking) trust_certificate(cx, *certs.asking);
    certs.asking.reset();
  };
  cx.dialog_kinds.add_modal(std::move(prompt));
}

}  // namespace tavrel::desktop::sign_ui
