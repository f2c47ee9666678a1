// An independent MCP client (the reference SDK from npm) drives the server:
// it connects over stdio, lists the tools, opens a PDF and reads its summary,
// then, confined to a folder, reads the document as resources and runs the
// desktop's commands.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [cli, pdf, pages] = process.argv.slice(2);
const transport = new StdioClientTransport({ command: cli, args: ["mcp"], stderr: "pipe" });
const client = new Client({ name: "tavrel-sdk-test", version: "1.0.0" });
await client.connect(transport);

assert.equal(client.getServerVersion().name, "tavrel");
const { tools } = await client.listTools();
assert.equal(tools.length, 144);
assert.equal(tools[0].name, "doc_open");
assert.equal(tools[0].inputSchema.type, "object");

const opened = await client.callTool({ name: "doc_open", arguments: { path: pdf } });
assert.equal(opened.isError, false, JSON.stringify(opened));
assert.equal(opened.structuredContent.doc, 1);
assert.equal(opened.structuredContent.pages, Number(pages));
assert.equal(opened.structuredContent.dirty, false);
assert.deepEqual(JSON.parse(opened.content[0].text), opened.structuredContent);

const listed = await client.callTool({ name: "doc_list", arguments: {} });
assert.equal(listed.structuredContent.documents.length, 1);

// A failing tool is a result marked as an error, and the server goes on.
const failed = await client.callTool({ name: "doc_close", arguments: { doc: 7 } });
assert.equal(failed.isError, true);
assert.equal(failed.content[0].text, "no open document with id 7 (see doc_list)");
await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), /unknown tool/);
await client.ping();

await client.close();

// Confined to a folder: documents as resources, the desktop's commands, the
// destructive hints, and a save that would leave the folder.
const root = fs.mkdtempSync(path.join(os.tmpdir(), "tavrel-mcp-"));
fs.copyFileSync(pdf, path.join(root, "a.pdf"));
const confined = new Client({ name: "tavrel-sdk-test", version: "1.0.0" });
await confined.connect(new StdioClientTransport({ command: cli, args: ["mcp", "--root", root], stderr: "pipe" }));
const hints = Object.fromEntries((await confined.listTools()).tools.map((t) => [t.name, t.annotations]));
assert.equal(hints.form_merge_data.destructiveHint, true);
assert.equal(hints.doc_export_text.destructiveHint, true);
assert.equal(hints.doc_info.readOnlyHint, true);
assert.deepEqual((await confined.listResources()).resources.map((r) => r.uri), ["tavrel://document", "tavrel://commands"]);
const again = await confined.callTool({ name: "doc_open", arguments: { path: "a.pdf" } });
assert.equal(again.structuredContent.doc, 1);
const uris = (await confined.listResources()).resources.map((r) => r.uri);
assert.equal(uris.length, 4 + Number(pages));
assert.deepEqual(uris.slice(0, 3), ["tavrel://doc/1/info", "tavrel://doc/1/text", "tavrel://doc/1/page/1/image"]);
const info = await confined.readResource({ uri: "tavrel://doc/1/info" });
assert.equal(JSON.parse(info.contents[0].text).pages.length, Number(pages));
const image = await confined.readResource({ uri: "tavrel://doc/1/page/1/image?dpi=36" });
assert.equal(image.contents[0].mimeType, "image/png");
assert.equal(Buffer.from(image.contents[0].blob, "base64").subarray(1, 4).toString(), "PNG");
const text = await confined.readResource({ uri: "tavrel://doc/1/text" });
assert.match(text.contents[0].text, /^Page 1\n/);
await assert.rejects(confined.readResource({ uri: "tavrel://doc/1/Info" }), /unknown resource/);
const commands = await confined.callTool({ name: "command_list", arguments: { filter: "file.open" } });
assert.equal(commands.structuredContent.commands[0].tool, "doc_open");
const batch = await confined.callTool({
  name: "command_batch",
  arguments: { steps: [{ id: "page.rotate", params: { doc: 1, degrees: 90 } }, { id: "edit.undo", params: { doc: 1 } }] },
});
assert.equal(batch.structuredContent.completed, 2, JSON.stringify(batch));
const escape = await confined.callTool({ name: "doc_save", arguments: { doc: 1, path: "../escape.pdf" } });
assert.equal(escape.isError, true);
assert.match(escape.content[0].text, /outside the allowed directory/);
assert.equal(fs.existsSync(path.join(root, "..", "escape.pdf")), false);
await confined.close();
fs.rmSync(root, { recursive: true, force: true });

console.log("2 passed, 0 failed");
