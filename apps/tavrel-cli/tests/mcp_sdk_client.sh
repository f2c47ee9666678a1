#!/usr/bin/env bash
# Runs the reference MCP client from npm against `tavrel-cli mcp`. The client
# is installed for the test only, into the folder given, never shipped.
# Usage: mcp_sdk_client.sh TAVREL_CLI NPM_FOLDER PDF PAGES
set -euo pipefail
cli=$1 folder=$2 pdf=$3 pages=$4
sdk=@modelcontextprotocol/sdk@1.32.2
# scripts/setup installs npm, and the build already fetches from the npm
# registry: a missing tool or a failed install is a failure, not a skip.
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  echo "the MCP client test needs node and npm (scripts/setup installs npm)"
  exit 1
fi
if [ ! -f "$pdf" ]; then
  echo "skipped: the shared corpus file $pdf is missing"
  exit 77
fi
if [ ! -d "$folder/node_modules/@modelcontextprotocol/sdk" ]; then
  mkdir -p "$folder"
  if ! npm install --prefix "$folder" --no-save --no-package-lock --ignore-scripts --no-audit --no-fund \
      "$sdk" > "$folder/install.log" 2>&1; then
    echo "npm could not install $sdk:"
    cat "$folder/install.log"
    exit 1
  fi
fi
cp "$(dirname "${BASH_SOURCE[0]}")/mcp_sdk_client.mjs" "$folder/"
node "$folder/mcp_sdk_client.mjs" "$cli" "$pdf" "$pages"
