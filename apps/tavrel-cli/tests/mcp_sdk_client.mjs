// An independent MCP client (the reference SDK from npm) drives the server:
// it connects over stdio, lists the tools, opens a PDF and reads its summary.
import assert from "node:assert/strict";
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
console.log("1 passed, 0 failed");
