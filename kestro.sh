#!/usr/bin/env bash
# KESTRO set-up, build, play and test.
#   ./kestro.sh play   install what is missing, build in Release, start the game
#   ./kestro.sh test   the same set-up, then every test
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libepoxy-dev libglm-dev libbullet-dev
  libtinygltf-dev libstb-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-inter
  fonts-dejavu-core nlohmann-json3-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libenet-dev
  libminiupnpc-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libgl1-mesa-dri
  libegl-mesa0 libegl1 libgl1 xvfb xauth)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

link_fonts() {
  # The UI's three faces come from fonts-inter; link them in rather than commit copies.
  mkdir -p assets/fonts
  local dir=/usr/share/fonts/opentype/inter
  for f in Inter-Medium.otf Inter-SemiBold.otf InterDisplay-ExtraBold.otf; do
    [ -e "assets/fonts/$f" ] || { [ -e "$dir/$f" ] && ln -sf "$dir/$f" "assets/fonts/$f"; } || true
  done
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j "$(nproc)"
}

make_content() {
  # The game's own models, height grids, pictures and skies; only what is missing is written.
  ./build/kestro_assets assets
}

case "${1:-play}" in
  play)
    install_missing; link_fonts; build; make_content
    exec ./build/kestro "${@:2}"
    ;;
  test)
    install_missing; link_fonts; build; make_content
    cd build
    SDL_AUDIODRIVER=dummy ctest --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: $0 [play|test]" >&2
    exit 2
    ;;
esac
