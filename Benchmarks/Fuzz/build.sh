#!/bin/sh
# Builds the libFuzzer targets with clang 14, outside the CMake build. Usage: build.sh [output folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-"$root/build-fuzz"}
mkdir -p "$out"
# LUMIVALE_FUZZ_SANITIZERS=off builds optimised binaries with libFuzzer alone, for long runs.
if [ "${LUMIVALE_FUZZ_SANITIZERS:-on}" = off ]; then
  checks="-O2 -fsanitize=fuzzer"
else
  checks="-O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
fi
flags="-std=c++20 -g $checks -I$root/Sources"
sources="$root/Sources/LumivaleIntegrations/JSONValue.cpp
  $root/Sources/LumivaleIntegrations/AgentIntegration.cpp $root/Sources/LumivaleIntegrations/HookConfigEditor.cpp
  $root/Sources/LumivaleIntegrations/HookConfigError.cpp $root/Sources/LumivaleIntegrations/HookInstallState.cpp
  $root/Sources/Platform/UnicodeText/UnicodeText.cpp"
for target in FuzzJSONValue FuzzHookEditor; do
  # shellcheck disable=SC2086 # the lists are meant to split into words
  clang++-14 $flags "$here/$target.cpp" $sources -licuuc -licui18n -o "$out/$target"
done
commandSources="$root/Sources/LumivaleController/Commands/LumivaleCommand.cpp
  $root/Sources/LumivaleController/Commands/URLComponents.cpp $root/Sources/Platform/UnicodeText/UnicodeText.cpp"
# shellcheck disable=SC2086
clang++-14 $flags "$here/FuzzCommandURL.cpp" $commandSources -licuuc -licui18n -o "$out/FuzzCommandURL"
json="$root/Sources/Platform/JSONCoding/JSONRecord.cpp"
xpc="$root/Sources/LumivaleXPC/HelperProtocolExport.cpp $root/Sources/LumivaleXPC/HelperWire.cpp
  $root/Sources/Platform/XPC/XPCMessage.cpp $root/Sources/Platform/XPC/ErrorObjectCoding.cpp
  $root/Sources/Platform/XPC/XPCServerConnection.cpp $root/Sources/Platform/XPC/PacketOutbox.cpp
  $root/Sources/Platform/XPC/SeqPacketSocket.cpp $root/Sources/Platform/CodeSigning/CodeRequirement.cpp
  $root/Sources/Platform/SystemError/ErrnoText.cpp $root/Sources/Platform/FileDescriptor/UnixSocketAddress.cpp"
# shellcheck disable=SC2086
clang++-14 $flags "$here/FuzzHelperRequest.cpp" $xpc $json -o "$out/FuzzHelperRequest"
# shellcheck disable=SC2086
clang++-14 $flags "$here/FuzzChannelDatagram.cpp" "$root/Sources/Platform/DistributedNotifications/Notification.cpp" \
  $json -o "$out/FuzzChannelDatagram"
echo "built in $out"
