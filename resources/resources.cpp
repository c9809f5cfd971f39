// The library's data is all in its Qt resources; this unit only gives the archive a member.
namespace framorix_resources_detail {
int anchor = 0;
}
