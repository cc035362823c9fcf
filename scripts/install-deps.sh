#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.list that are missing.
# Runs apt-get update once, and only when something has to be installed.
set -euo pipefail
cd "$(dirname "$0")/deps"

missing=()
for pkg in $(cat ./*.list | sed 's/#.*//' | tr -s ' \t' '\n' | sort -u); do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
