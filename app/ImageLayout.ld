/* Added to the linker's default script for the static executable: the code segment and the
   constants' segment each end on a 2 MiB boundary, so that the kernel can map their last part with
   one entry too (see ImageLayout.cpp). */
SECTIONS
{
  quorlan_code_end : { KEEP(*(quorlan_code_end)) . = ALIGN(0x200000); }
}
INSERT AFTER .fini;
SECTIONS
{
  quorlan_constants_end : { KEEP(*(quorlan_constants_end)) . = ALIGN(0x200000); }
}
INSERT AFTER .gcc_except_table;
