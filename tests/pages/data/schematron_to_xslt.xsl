<?xml version="1.0" encoding="UTF-8"?>
<!--
  Turns the shipped Peppol rule file (ISO Schematron, XSLT 2 binding) into a
  stylesheet that reports every failed assertion as
  <failed id="..." flag="...">text</failed> under <report>, so a test can run
  the whole rule set, not only the program's pre-check. Enough of Schematron
  for that file: its namespaces, lets (the pattern ones made global, since
  rule contexts use them), XSLT functions, and patterns whose rules match
  first-come as Schematron says (one rule per node and pattern).
-->
<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
  xmlns:sch="http://purl.oclc.org/dsdl/schematron" xmlns:o="urn:generated-xslt"
  xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xsl:namespace-alias stylesheet-prefix="o" result-prefix="xsl"/>
  <xsl:template match="/sch:schema">
    <o:stylesheet version="2.0">
      <!-- The rule file's own prefixes, for its tests and functions. -->
      <xsl:for-each select="sch:ns">
        <xsl:namespace name="{@prefix}" select="string(@uri)"/>
      </xsl:for-each>
      <xsl:for-each select="sch:let | sch:pattern/sch:let">
        <o:variable name="{@name}" select="{@value}"/>
      </xsl:for-each>
      <xsl:copy-of select="xsl:function"/>
      <o:template match="/">
        <report>
          <xsl:for-each select="sch:pattern">
            <o:apply-templates select="//*" mode="p{position()}"/>
          </xsl:for-each>
        </report>
      </o:template>
      <xsl:for-each select="sch:pattern">
        <xsl:variable name="pattern" select="position()"/>
        <o:template match="*" mode="p{$pattern}" priority="-100"/>
        <xsl:for-each select="sch:rule">
          <o:template match="{@context}" mode="p{$pattern}" priority="{1000 - position()}">
            <xsl:for-each select="sch:let">
              <o:variable name="{@name}" select="{@value}"/>
            </xsl:for-each>
            <xsl:for-each select="sch:assert">
              <o:if test="not({@test})">
                <failed id="{@id}" flag="{@flag}"><xsl:value-of select="normalize-space(.)"/></failed>
              </o:if>
            </xsl:for-each>
          </o:template>
        </xsl:for-each>
      </xsl:for-each>
    </o:stylesheet>
  </xsl:template>
</xsl:stylesheet>
