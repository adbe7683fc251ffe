set -e
bash "$(dirname "$0")/../fault-host-files-unchanged/setup.sh"
