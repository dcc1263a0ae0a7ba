# Sourced by the shell tests: makes the test's scratch folder, $work, and
# has it removed even when the test is killed outright (watch_scratch.sh);
# the test's own EXIT trap removes it in every other case.
work=$(mktemp -d) || exit 1
sh "$(dirname "$0")/../watch_scratch.sh" $$ "$work"
